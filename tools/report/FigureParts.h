// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/PlotLayout.h"
#include "tools/report/SvgFigure.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The pieces the figures of the report share: the data area's place, the x axis of the pairs,
// markers, error bars, lines and legend entries.
namespace sonmira::report::figure {

inline constexpr double kLeft = 84;
inline constexpr double kLegendWidth = 210;
inline constexpr double kPlotWidth = kFigureWidth - kLeft - kLegendWidth - 16;
inline constexpr double kPlotTop = 92;
inline constexpr double kPlotHeight = 300;
inline constexpr double kPlotBottom = kPlotTop + kPlotHeight;
inline constexpr double kLegendLeft = kLeft + kPlotWidth + 14;
inline constexpr std::string_view kMeanColour = "#000000";

// The values at the bottom and the top of the data area.
struct ValueScale {
    double low = 0.0;
    double high = 1.0;
};

std::string_view colourOf(std::size_t series);

// Where the points of each group sit: the same group, one slot of room, the different group.
struct XAxis {
    std::size_t same = 0;
    std::size_t different = 0;
    double slot = 0;

    XAxis(std::size_t sameCount, std::size_t differentCount)
        : same(sameCount), different(differentCount) {
        const std::size_t gap = same > 0 && different > 0 ? 1 : 0;
        slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(1, same + gap + different));
    }
    double x(bool sameGroup, std::size_t i) const {
        const std::size_t before = sameGroup ? 0 : same + (same > 0 ? 1 : 0);
        return kLeft + slot * (static_cast<double>(before + i) + 0.5);
    }
};

struct Point {
    bool same = false;
    std::size_t index = 0;
    double x = 0;
    double p = 0;
    std::optional<double> low;
    std::optional<double> high;
    std::string tooltip;
};

// The y of `p` in the figure `top` pixels down, kept within the data area.
double yOf(double top, double p, const ValueScale& scale);
// Half the marker's width: as wide as the slot leaves room for, at most 5.5 and 3.5 px.
double markerSize(double slot, bool thick);
// A circle for a same pair, a square for a different one, with the point's tooltip.
void writeMarker(std::ostream& out, double top, const Point& point, std::string_view colour,
                 bool thick, double slot, const ValueScale& scale);
void writeErrorBar(std::ostream& out, double top, const Point& point, double slot,
                   const ValueScale& scale);
// Lines join neighbouring points of one group only, and only where both have answers.
void writeLines(std::ostream& out, double top, const std::vector<Point>& points,
                std::string_view colour, bool thick, const ValueScale& scale);
// The pairs' labels, the groups' names, the divider between them and the axis title.
void writeXAxis(std::ostream& out, double top, const PlotLayout& layout, const XAxis& axis);

enum class LegendMarker { Thin, Thick, ThickWithBar };

void writeLegendEntry(std::ostream& out, double y, std::string_view colour, LegendMarker marker,
                      const std::string& label);

} // namespace sonmira::report::figure
