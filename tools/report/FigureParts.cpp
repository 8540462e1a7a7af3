// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigureParts.h"

#include "tools/report/SvgPlot.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sonmira::report::figure {

using text::fixed;

namespace {

// Eight colours that colourOf cycles through, so series 8 gets the same colour as series 0.
constexpr std::string_view kPalette[] = {"#d1495b", "#00798c", "#edae49", "#66a182",
                                         "#8d5a97", "#2e4057", "#e07a5f", "#3d85c6"};

} // namespace

// The modulo lets any series index be used; for example, series 10 takes palette entry 2.
std::string_view colourOf(std::size_t series) {
    return kPalette[series % std::size(kPalette)];
}

// The value's fraction of the scale is clamped to 0..1, so values outside the scale sit on the
// data area's edge. With the scale 0..1 and p 0.25, the result is top + kPlotBottom - 75, a
// quarter of the 300 px height up from the bottom.
double yOf(double top, double p, const ValueScale& scale) {
    return top + kPlotBottom -
           kPlotHeight * std::clamp((p - scale.low) / (scale.high - scale.low), 0.0, 1.0);
}

// A thick marker takes 0.3 of the slot but at least 1.5 px, and a thin one takes 0.2 but at least
// 1 px. A 10 px slot gives 3 px thick and 2 px thin.
double markerSize(double slot, bool thick) {
    return thick ? std::clamp(slot * 0.3, 1.5, 5.5) : std::clamp(slot * 0.2, 1.0, 3.5);
}

void writeMarker(std::ostream& out, double top, const Point& point, std::string_view colour,
                 bool thick, double slot, const ValueScale& scale) {
    const double y = yOf(top, point.p, scale);
    const double size = markerSize(slot, thick);
    // Thick markers are filled with the colour; thin ones are white with an outline in the colour.
    const std::string style =
        thick ? "fill=\"" + std::string(colour) + "\""
              : "fill=\"white\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.2\"";
    const std::string kind = thick ? "mean-marker" : "subject-marker";
    // The circle and the square are both centred on the point, and the square's side is twice the
    // marker size.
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

void writeErrorBar(std::ostream& out, double top, const Point& point, double slot,
                   const ValueScale& scale) {
    // Only low is checked, so a point that carries low must also carry high.
    if (!point.low) {
        return;
    }
    // yOf clamps, so an end beyond the scale stops at the data area's edge.
    const double low = yOf(top, *point.low, scale);
    const double high = yOf(top, *point.high, scale);
    const double x = point.x;
    const double cap = markerSize(slot, true);
    // Narrow slots under 8 px get a bar half as thick.
    out << "<g class=\"error-bar\" stroke=\"" << kMeanColour << "\" stroke-width=\""
        << (slot < 8 ? 0.8 : 1.6) << "\">"
        << "<line x1=\"" << fixed(x, 2) << "\" y1=\"" << fixed(low, 2) << "\" x2=\"" << fixed(x, 2)
        << "\" y2=\"" << fixed(high, 2) << "\"/>";
    // An end cut at the scale's edge gets no cap, so that the bar shows it goes on.
    for (const double end : {*point.low, *point.high}) {
        // An end outside the scale is the one yOf cut off at the edge.
        if (end < scale.low || end > scale.high) {
            continue;
        }
        const double y = yOf(top, end, scale);
        out << "<line x1=\"" << fixed(x - cap, 2) << "\" y1=\"" << fixed(y, 2) << "\" x2=\""
            << fixed(x + cap, 2) << "\" y2=\"" << fixed(y, 2) << "\"/>";
    }
    out << "</g>\n";
}

void writeLines(std::ostream& out, double top, const std::vector<Point>& points,
                std::string_view colour, bool thick, const ValueScale& scale) {
    // Each point is compared with the one before it, so the points must come in axis order.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point& a = points[i - 1];
        const Point& b = points[i];
        // A skipped index means that slot had no answer; for example, indices 2 and 4 are not
        // joined.
        if (a.same != b.same || b.index != a.index + 1) {
            continue;
        }
        out << "<line class=\"" << (thick ? "mean-line" : "subject-line") << "\" x1=\""
            << fixed(a.x, 2) << "\" y1=\"" << fixed(yOf(top, a.p, scale), 2) << "\" x2=\""
            << fixed(b.x, 2) << "\" y2=\"" << fixed(yOf(top, b.p, scale), 2) << "\" stroke=\""
            << colour << "\" stroke-width=\"" << (thick ? 2.5 : 1.0) << "\"/>\n";
    }
}

void writeXAxis(std::ostream& out, double top, const PlotLayout& layout, const XAxis& axis) {
    // Labels at 40 degrees need about 17 px each along the axis; where the slots are
    // narrower, every second, fifth, ... slot is labelled.
    const auto every = static_cast<std::size_t>(std::ceil(17.0 / axis.slot));
    const auto labels = [&](bool same, const std::vector<PlotSlot>& slots) {
        for (std::size_t i = 0; i < slots.size(); i += every) {
            // Each label ends 4 px right of its slot's centre and 14 px under the data area, and
            // slants back from there.
            const double x = axis.x(same, i) + 4;
            const double y = top + kPlotBottom + 14;
            out << "<text class=\"x-label\" font-size=\"11\" text-anchor=\"end\" "
                << "transform=\"translate(" << fixed(x, 1) << ' ' << fixed(y, 1)
                << ") rotate(-40)\">" << xmlText(slots[i].label) << "</text>\n";
        }
    };
    labels(true, layout.same);
    labels(false, layout.different);

    // A group's name is centred between its first and last slot, 108 px under the data area. An
    // empty group gets none.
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
    // A continuumStep of 1 gives "different pairs, 1 step apart, both orders", and 3 gives "3
    // steps apart".
    const std::string differentName =
        layout.continuumStep
            ? "different pairs, " + std::to_string(*layout.continuumStep) +
                  (*layout.continuumStep == 1 ? " step" : " steps") + " apart, both orders"
            : "different pairs";
    group(false, axis.different, differentName);
    // The divider stands in the middle of the empty slot between the groups. With 4 same pairs, it
    // is 4.5 slots right of kLeft.
    if (axis.same > 0 && axis.different > 0) {
        const double x = kLeft + axis.slot * (static_cast<double>(axis.same) + 0.5);
        out << "<line class=\"group-divider\" x1=\"" << fixed(x, 1) << "\" y1=\"" << top + kPlotTop
            << "\" x2=\"" << fixed(x, 1) << "\" y2=\"" << top + kPlotBottom
            << "\" stroke=\"#999\" stroke-dasharray=\"4 3\"/>\n";
    }
    // The shared prefix is named only when there is one, and it is escaped like the labels.
    out << "<text class=\"axis-title\" x=\"" << kLeft + kPlotWidth / 2 << "\" y=\""
        << top + kPlotBottom + 132 << "\" text-anchor=\"middle\">"
        << (layout.continuumStep ? "continuum step (sounds by file name, shortened"
                                 : "pair (its sounds by file name, shortened")
        << (layout.sharedPrefix.empty() ? ""
                                        : "; all begin \"" + xmlText(layout.sharedPrefix) + "\"")
        << ")</text>\n";
}

void writeLegendEntry(std::ostream& out, double y, std::string_view colour, LegendMarker marker,
                      const std::string& label) {
    const double x = kLegendLeft + 12;
    // The bar runs from 12 px above to 4 px below the text line, through the marker, like a mean's
    // error bar.
    if (marker == LegendMarker::ThickWithBar) {
        out << "<line x1=\"" << x << "\" y1=\"" << y - 12 << "\" x2=\"" << x << "\" y2=\"" << y + 4
            << "\" stroke=\"" << colour << "\" stroke-width=\"1.6\"/>\n";
    }
    // The sizes 5.5 and 3.5 match markerSize's upper bounds for thick and thin markers.
    if (marker != LegendMarker::Thin) {
        out << "<circle cx=\"" << x << "\" cy=\"" << y - 4 << "\" r=\"5.5\" fill=\"" << colour
            << "\"/>\n";
    } else {
        out << "<circle cx=\"" << x << "\" cy=\"" << y - 4 << "\" r=\"3.5\" fill=\"white\" "
            << "stroke=\"" << colour << "\" stroke-width=\"1.2\"/>\n";
    }
    // The label starts 14 px right of the marker's centre.
    out << "<text x=\"" << x + 14 << "\" y=\"" << y << "\">" << xmlText(label) << "</text>\n";
}

} // namespace sonmira::report::figure
