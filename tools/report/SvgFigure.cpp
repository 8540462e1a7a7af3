// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgFigure.h"

#include "tools/report/Subjects.h"
#include "tools/report/SvgPlot.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

namespace sonmira::report {
namespace {

using text::fixed;

constexpr double kLeft = 84;
constexpr double kLegendWidth = 210;
constexpr double kPlotWidth = kFigureWidth - kLeft - kLegendWidth - 16;
constexpr double kPlotTop = 92;
constexpr double kPlotHeight = 300;
constexpr double kPlotBottom = kPlotTop + kPlotHeight;
constexpr double kLegendLeft = kLeft + kPlotWidth + 14;
// Fewer answers than this per subject at a point, and the point says how many it rests on.
constexpr int kFewTrials = 20;
constexpr std::string_view kMeanColour = "#000000";
constexpr std::string_view kPalette[] = {"#d1495b", "#00798c", "#edae49", "#66a182",
                                         "#8d5a97", "#2e4057", "#e07a5f", "#3d85c6"};

std::string_view colourOf(std::size_t series) {
    return kPalette[series % std::size(kPalette)];
}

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

double yOf(double top, double p) {
    return top + kPlotBottom - kPlotHeight * std::clamp(p, 0.0, 1.0);
}

// Half the marker's width: as wide as the slot leaves room for, at most 5.5 and 3.5 px.
double markerSize(double slot, bool thick) {
    return thick ? std::clamp(slot * 0.3, 1.5, 5.5) : std::clamp(slot * 0.2, 1.0, 3.5);
}

void writeMarker(std::ostream& out, double top, const Point& point, std::string_view colour,
                 bool thick, double slot) {
    const double y = yOf(top, point.p);
    const double size = markerSize(slot, thick);
    const std::string style =
        thick ? "fill=\"" + std::string(colour) + "\""
              : "fill=\"white\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.2\"";
    const std::string kind = thick ? "mean-marker" : "subject-marker";
    if (point.same) {
        out << "<circle class=\"" << kind << "\" cx=\"" << fixed(point.x, 2) << "\" cy=\""
            << fixed(y, 2) << "\" r=\"" << size << "\" " << style << "><title>" << point.tooltip
            << "</title></circle>\n";
    } else {
        out << "<rect class=\"" << kind << "\" x=\"" << fixed(point.x - size, 2) << "\" y=\""
            << fixed(y - size, 2) << "\" width=\"" << 2 * size << "\" height=\"" << 2 * size
            << "\" " << style << "><title>" << point.tooltip << "</title></rect>\n";
    }
}

void writeErrorBar(std::ostream& out, double top, const Point& point, double slot) {
    if (!point.low) {
        return;
    }
    const double low = yOf(top, *point.low);
    const double high = yOf(top, *point.high);
    const double x = point.x;
    const double cap = markerSize(slot, true);
    out << "<g class=\"error-bar\" stroke=\"" << kMeanColour << "\" stroke-width=\""
        << (slot < 8 ? 0.8 : 1.6) << "\">"
        << "<line x1=\"" << fixed(x, 2) << "\" y1=\"" << fixed(low, 2) << "\" x2=\"" << fixed(x, 2)
        << "\" y2=\"" << fixed(high, 2) << "\"/>";
    // An end cut at 0 or 1 gets no cap, so that the bar shows it goes on.
    for (const double end : {*point.low, *point.high}) {
        if (end < 0.0 || end > 1.0) {
            continue;
        }
        const double y = yOf(top, end);
        out << "<line x1=\"" << fixed(x - cap, 2) << "\" y1=\"" << fixed(y, 2) << "\" x2=\""
            << fixed(x + cap, 2) << "\" y2=\"" << fixed(y, 2) << "\"/>";
    }
    out << "</g>\n";
}

// Lines join neighbouring points of one group only, and only where both have answers.
void writeLines(std::ostream& out, double top, const std::vector<Point>& points,
                std::string_view colour, bool thick) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& a = points[i - 1];
        const Point& b = points[i];
        if (a.same != b.same || b.index != a.index + 1) {
            continue;
        }
        out << "<line class=\"" << (thick ? "mean-line" : "subject-line") << "\" x1=\""
            << fixed(a.x, 2) << "\" y1=\"" << fixed(yOf(top, a.p), 2) << "\" x2=\"" << fixed(b.x, 2)
            << "\" y2=\"" << fixed(yOf(top, b.p), 2) << "\" stroke=\"" << colour
            << "\" stroke-width=\"" << (thick ? 2.5 : 1.0) << "\"/>\n";
    }
}

std::string countTooltip(const std::string& who, const PlotSlot& slot, const AnswerCount& count) {
    return xmlText(who + ": " + slot.fullLabel + ": " + std::to_string(count.different) + " of " +
                   std::to_string(count.answered) + " \"different\"");
}

// Each series' own points, each point offset a little sideways per series so that equal
// proportions stay visible.
std::vector<Point> seriesPoints(const PlotLayout& layout, const XAxis& axis,
                                const FigureSeries& series, double offset) {
    std::vector<Point> points;
    const auto add = [&](bool same, const std::vector<PlotSlot>& slots,
                         const std::vector<AnswerCount>& counts) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (counts[i].answered > 0) {
                points.push_back({same, i, axis.x(same, i) + offset,
                                  static_cast<double>(counts[i].different) / counts[i].answered,
                                  std::nullopt, std::nullopt,
                                  countTooltip(series.label, slots[i], counts[i])});
            }
        }
    };
    add(true, layout.same, series.answers.same);
    add(false, layout.different, series.answers.different);
    return points;
}

// The mean across the series that answered at each point, with its t-interval.
std::vector<Point> meanPoints(const PlotLayout& layout, const XAxis& axis,
                              const std::vector<FigureSeries>& series) {
    std::vector<Point> points;
    const auto add = [&](bool same, const std::vector<PlotSlot>& slots,
                         std::vector<AnswerCount> SlotAnswers::*group) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            std::vector<double> proportions;
            for (const FigureSeries& one : series) {
                const AnswerCount& count = (one.answers.*group)[i];
                if (count.answered > 0) {
                    proportions.push_back(static_cast<double>(count.different) / count.answered);
                }
            }
            if (const auto across = acrossSubjects(proportions)) {
                points.push_back({same, i, axis.x(same, i), across->mean, across->low, across->high,
                                  xmlText("mean of " + std::to_string(across->n) + ": " +
                                          slots[i].fullLabel + ": " + fixed(across->mean, 3))});
            }
        }
    };
    add(true, layout.same, &SlotAnswers::same);
    add(false, layout.different, &SlotAnswers::different);
    return points;
}

void writeDataArea(std::ostream& out, double top) {
    out << "<rect class=\"plot-area\" x=\"" << kLeft << "\" y=\"" << top + kPlotTop << "\" width=\""
        << kPlotWidth << "\" height=\"" << kPlotHeight << "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const double y = yOf(top, quarter / 4.0);
        if (quarter > 0 && quarter < 4) {
            out << "<line x1=\"" << kLeft << "\" y1=\"" << fixed(y, 1) << "\" x2=\""
                << kLeft + kPlotWidth << "\" y2=\"" << fixed(y, 1) << "\" stroke=\"#ddd\"/>\n";
        }
        out << "<text x=\"" << kLeft - 8 << "\" y=\"" << fixed(y + 4, 1)
            << "\" text-anchor=\"end\">" << fixed(quarter / 4.0, 2) << "</text>\n";
    }
    out << "<text class=\"axis-title\" transform=\"translate(24 "
        << fixed(top + kPlotTop + kPlotHeight / 2, 1)
        << ") rotate(-90)\" text-anchor=\"middle\">P(\"different\"), proportion of "
           "answers</text>\n";
}

void writeXAxis(std::ostream& out, double top, const PlotLayout& layout, const XAxis& axis) {
    // Labels at 40 degrees need about 17 px each along the axis; where the slots are
    // narrower, every second, fifth, ... slot is labelled.
    const auto every = static_cast<std::size_t>(std::ceil(17.0 / axis.slot));
    const auto labels = [&](bool same, const std::vector<PlotSlot>& slots) {
        for (std::size_t i = 0; i < slots.size(); i += every) {
            const double x = axis.x(same, i) + 4;
            const double y = top + kPlotBottom + 14;
            out << "<text class=\"x-label\" font-size=\"11\" text-anchor=\"end\" "
                << "transform=\"translate(" << fixed(x, 1) << ' ' << fixed(y, 1)
                << ") rotate(-40)\">" << xmlText(slots[i].label) << "</text>\n";
        }
    };
    labels(true, layout.same);
    labels(false, layout.different);

    const auto group = [&](bool same, std::size_t count, const std::string& name) {
        if (count == 0) {
            return;
        }
        const double middle = 0.5 * (axis.x(same, 0) + axis.x(same, count - 1));
        out << "<text class=\"group-label\" x=\"" << fixed(middle, 1) << "\" y=\""
            << top + kPlotBottom + 108 << "\" text-anchor=\"middle\" font-weight=\"bold\">"
            << xmlText(name) << "</text>\n";
    };
    group(true, axis.same, "same pairs");
    const std::string differentName =
        layout.continuumStep
            ? "different pairs, " + std::to_string(*layout.continuumStep) +
                  (*layout.continuumStep == 1 ? " step" : " steps") + " apart, both orders"
            : "different pairs";
    group(false, axis.different, differentName);
    if (axis.same > 0 && axis.different > 0) {
        const double x = kLeft + axis.slot * (static_cast<double>(axis.same) + 0.5);
        out << "<line class=\"group-divider\" x1=\"" << fixed(x, 1) << "\" y1=\"" << top + kPlotTop
            << "\" x2=\"" << fixed(x, 1) << "\" y2=\"" << top + kPlotBottom
            << "\" stroke=\"#999\" stroke-dasharray=\"4 3\"/>\n";
    }
    out << "<text class=\"axis-title\" x=\"" << kLeft + kPlotWidth / 2 << "\" y=\""
        << top + kPlotBottom + 132 << "\" text-anchor=\"middle\">"
        << (layout.continuumStep ? "continuum step (sounds by file name, shortened"
                                 : "pair (its sounds by file name, shortened")
        << (layout.sharedPrefix.empty() ? ""
                                        : "; all begin \"" + xmlText(layout.sharedPrefix) + "\"")
        << ")</text>\n";
}

struct AnswerRange {
    int fewest = 0; // 0: nobody answered
    int most = 0;

    void add(int answered) {
        if (answered > 0) {
            fewest = fewest == 0 ? answered : std::min(fewest, answered);
            most = std::max(most, answered);
        }
    }
    std::string text() const {
        return fewest == most ? std::to_string(fewest)
                              : std::to_string(fewest) + "\xE2\x80\x93" + std::to_string(most);
    }
};

void writeCount(std::ostream& out, double top, double x, const std::string& text) {
    out << "<text class=\"n-label\" x=\"" << fixed(x, 1) << "\" y=\"" << top + kPlotTop - 6
        << "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#555\">" << text << "</text>\n";
}

// Above the data area, the answers per subject at each point where they are few, or, where
// the points stand too close for a number each, the range over the group; true when there
// was such a point.
bool writeTrialCounts(std::ostream& out, double top, const XAxis& axis,
                      const std::vector<FigureSeries>& series) {
    constexpr double roomForANumber = 22;
    bool any = false;
    const auto counts = [&](bool same, std::size_t slots,
                            std::vector<AnswerCount> SlotAnswers::*group) {
        AnswerRange whole;
        for (std::size_t i = 0; i < slots; ++i) {
            AnswerRange range;
            for (const FigureSeries& one : series) {
                range.add((one.answers.*group)[i].answered);
                whole.add((one.answers.*group)[i].answered);
            }
            if (range.fewest > 0 && range.fewest < kFewTrials && axis.slot >= roomForANumber) {
                any = true;
                writeCount(out, top, axis.x(same, i), range.text());
            }
        }
        if (whole.fewest > 0 && whole.fewest < kFewTrials && axis.slot < roomForANumber) {
            any = true;
            writeCount(out, top, 0.5 * (axis.x(same, 0) + axis.x(same, slots - 1)),
                       "n " + whole.text());
        }
    };
    counts(true, axis.same, &SlotAnswers::same);
    counts(false, axis.different, &SlotAnswers::different);
    return any;
}

enum class LegendMarker { Thin, Thick, ThickWithBar };

void writeLegendEntry(std::ostream& out, double y, std::string_view colour, LegendMarker marker,
                      const std::string& label) {
    const double x = kLegendLeft + 12;
    if (marker == LegendMarker::ThickWithBar) {
        out << "<line x1=\"" << x << "\" y1=\"" << y - 12 << "\" x2=\"" << x << "\" y2=\"" << y + 4
            << "\" stroke=\"" << colour << "\" stroke-width=\"1.6\"/>\n";
    }
    if (marker != LegendMarker::Thin) {
        out << "<circle cx=\"" << x << "\" cy=\"" << y - 4 << "\" r=\"5.5\" fill=\"" << colour
            << "\"/>\n";
    } else {
        out << "<circle cx=\"" << x << "\" cy=\"" << y - 4 << "\" r=\"3.5\" fill=\"white\" "
            << "stroke=\"" << colour << "\" stroke-width=\"1.2\"/>\n";
    }
    out << "<text x=\"" << x + 14 << "\" y=\"" << y << "\">" << xmlText(label) << "</text>\n";
}

void writeLegend(std::ostream& out, double top, const std::vector<FigureSeries>& series,
                 bool withMean, bool withCounts) {
    constexpr double lineHeight = 17;
    constexpr std::size_t mostSubjects = 11;
    out << "<g class=\"legend\">\n";
    double y = top + kPlotTop + 18;
    if (withMean) {
        const std::size_t shown = series.size() > mostSubjects + 1 ? mostSubjects : series.size();
        for (std::size_t i = 0; i < shown; ++i, y += lineHeight) {
            writeLegendEntry(out, y, colourOf(i), LegendMarker::Thin, series[i].label);
        }
        if (shown < series.size()) {
            out << "<text x=\"" << kLegendLeft + 26 << "\" y=\"" << y << "\">\xE2\x80\xA6 and "
                << series.size() - shown << " more</text>\n";
            y += lineHeight;
        }
        writeLegendEntry(out, y, kMeanColour, LegendMarker::ThickWithBar,
                         "mean of " + std::to_string(series.size()) + " subjects");
        y += lineHeight;
        out << "<text x=\"" << kLegendLeft + 26 << "\" y=\"" << y
            << "\" font-size=\"11\">bars: 95% t-interval</text>\n";
    } else {
        writeLegendEntry(out, y, kMeanColour, LegendMarker::Thick, series.front().label);
    }
    y += 1.5 * lineHeight;
    out << "<circle cx=\"" << kLegendLeft + 12 << "\" cy=\"" << y - 4
        << "\" r=\"4\" fill=\"#777\"/>\n<text x=\"" << kLegendLeft + 26 << "\" y=\"" << y
        << "\">same pair</text>\n";
    y += lineHeight;
    out << "<rect x=\"" << kLegendLeft + 8 << "\" y=\"" << y - 8
        << "\" width=\"8\" height=\"8\" fill=\"#777\"/>\n<text x=\"" << kLegendLeft + 26
        << "\" y=\"" << y << "\">different pair</text>\n";
    if (withCounts) {
        y += 1.5 * lineHeight;
        out << "<text x=\"" << kLegendLeft + 8 << "\" y=\"" << y << "\" font-size=\"11\">"
            << "numbers above: answers per</text>\n<text x=\"" << kLegendLeft + 8 << "\" y=\""
            << y + 14 << "\" font-size=\"11\">" << (withMean ? "subject" : "point")
            << " where fewer than " << kFewTrials << "</text>\n";
        y += 14;
    }
    out << "<rect class=\"legend-frame\" x=\"" << kLegendLeft << "\" y=\"" << top + kPlotTop
        << "\" width=\"" << kLegendWidth - 14 << "\" height=\"" << fixed(y + 10 - top - kPlotTop, 1)
        << "\" fill=\"none\" stroke=\"#bbb\"/>\n</g>\n";
}

} // namespace

void writeSvgFigure(std::ostream& out, double top, const FigureText& text, const PlotLayout& layout,
                    const std::vector<FigureSeries>& series) {
    out << "<g class=\"figure\">\n<text class=\"title\" x=\"" << kLeft << "\" y=\"" << top + 28
        << "\" font-size=\"17\" font-weight=\"bold\">" << xmlText(text.title) << "</text>\n"
        << "<text class=\"caption\" x=\"" << kLeft << "\" y=\"" << top + 52
        << "\" font-size=\"13\">" << xmlText(text.caption) << "</text>\n";
    writeDataArea(out, top);
    const XAxis axis(layout.same.size(), layout.different.size());
    if (series.empty() || axis.same + axis.different == 0) {
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\""
            << top + kPlotTop + kPlotHeight / 2 << "\" text-anchor=\"middle\">no trials</text>\n"
            << "</g>\n";
        return;
    }
    writeXAxis(out, top, layout, axis);
    const bool withCounts = writeTrialCounts(out, top, axis, series);
    const bool withMean = series.size() > 1;
    const bool joined = layout.continuumStep.has_value();
    if (withMean) {
        const double spread = std::min(axis.slot * 0.35, 12.0);
        for (std::size_t i = 0; i < series.size(); ++i) {
            const double offset =
                spread * (static_cast<double>(i) / static_cast<double>(series.size() - 1) - 0.5);
            const std::vector<Point> points = seriesPoints(layout, axis, series[i], offset);
            out << "<g class=\"subject\"><title>" << xmlText(series[i].label) << "</title>\n";
            if (joined) {
                writeLines(out, top, points, colourOf(i), false);
            }
            for (const Point& point : points) {
                writeMarker(out, top, point, colourOf(i), false, axis.slot);
            }
            out << "</g>\n";
        }
    }
    const std::vector<Point> mean =
        withMean ? meanPoints(layout, axis, series) : seriesPoints(layout, axis, series[0], 0);
    if (joined) {
        writeLines(out, top, mean, kMeanColour, true);
    }
    for (const Point& point : mean) {
        writeErrorBar(out, top, point, axis.slot);
        writeMarker(out, top, point, kMeanColour, true, axis.slot);
    }
    writeLegend(out, top, series, withMean, withCounts);
    out << "</g>\n";
}

} // namespace sonmira::report
