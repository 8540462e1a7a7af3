// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgFigure.h"

#include "tools/report/FigureParts.h"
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

using namespace figure;

// Proportions run from 0 to 1, so every figure of this file maps y over that fixed range whatever
// the data.
constexpr ValueScale kProportions{0.0, 1.0};

// Fewer answers than this per subject at a point, and the point says how many it rests on.
constexpr int kFewTrials = 20;

// Tooltip of one point, naming the series, the pair and the counts behind the proportion, e.g. 7
// of 20 answered "different"; escaped for XML here.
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
            // Slots nobody answered get no point, which also keeps the division below from being
            // by zero; the answer vectors must have one entry per slot of the layout.
            if (counts[i].answered > 0) {
                // No interval bounds: a single series' point carries no error bar.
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
                // Only series that answered this slot take part, so each mean rests on its own
                // number of subjects, shown in the tooltip.
                if (count.answered > 0) {
                    proportions.push_back(static_cast<double>(count.different) / count.answered);
                }
            }
            // No point where no series answered; with one answering series the point has a mean
            // but no low or high, so it is drawn without a bar.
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
    // Five marks at 0, 0.25, 0.5, 0.75 and 1; the outer two need no grid line because the frame
    // already draws those edges, but all five get a label.
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const double y = yOf(top, quarter / 4.0, kProportions);
        if (quarter > 0 && quarter < 4) {
            out << "<line x1=\"" << kLeft << "\" y1=\"" << fixed(y, 1) << "\" x2=\""
                << kLeft + kPlotWidth << "\" y2=\"" << fixed(y, 1) << "\" stroke=\"#ddd\"/>\n";
        }
        // Labels sit 8 px left of the area, right-aligned, and 4 px below the tick so the text
        // lines up with the grid line.
        out << "<text x=\"" << kLeft - 8 << "\" y=\"" << fixed(y + 4, 1)
            << "\" text-anchor=\"end\">" << fixed(quarter / 4.0, 2) << "</text>\n";
    }
    out << "<text class=\"axis-title\" transform=\"translate(24 "
        << fixed(top + kPlotTop + kPlotHeight / 2, 1)
        << ") rotate(-90)\" text-anchor=\"middle\">P(\"different\"), proportion of "
           "answers</text>\n";
}

// Fewest and most answers over the series at a slot or group, leaving out zeros so that a series
// that did not answer does not make the range start at 0.
struct AnswerRange {
    int fewest = 0; // 0: nobody answered
    int most = 0;

    void add(int answered) {
        if (answered > 0) {
            // Zero in `fewest` means nothing added yet, so the first positive count takes it over
            // instead of being compared with 0.
            fewest = fewest == 0 ? answered : std::min(fewest, answered);
            most = std::max(most, answered);
        }
    }
    std::string text() const {
        // One number when all counts agree, else the two numbers joined by a separator; e.g.
        // counts 12, 15 and 0 give 12 to 15.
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
    // Slots narrower than this many pixels get one label for the whole group instead of one per
    // slot.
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
            // A per-slot label appears only when some series answered there, the fewest answers
            // are under kFewTrials, and the slot is wide enough.
            if (range.fewest > 0 && range.fewest < kFewTrials && axis.slot >= roomForANumber) {
                any = true;
                writeCount(out, top, axis.x(same, i), range.text());
            }
        }
        // For narrow slots, one "n" label is centred between the group's first and last slot; a
        // group with no slots leaves `whole` at zero, so slots − 1 is never reached.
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

void writeLegend(std::ostream& out, double top, const std::vector<FigureSeries>& series,
                 bool withMean, bool withCounts) {
    constexpr double lineHeight = 17;
    constexpr std::size_t mostSubjects = 11;
    out << "<g class=\"legend\">\n";
    double y = top + kPlotTop + 18;
    if (withMean) {
        // With up to 12 series every label is shown; from 13 on only 11 are listed, plus a line
        // with the number left out, so that line never stands in for a single name.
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
        // A single series has no mean, so its own label stands with the thick marker.
        writeLegendEntry(out, y, kMeanColour, LegendMarker::Thick, series.front().label);
    }
    // Half a line of extra space separates the series entries from the marker-shape key.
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
    // The frame is drawn last because its height follows from where y ended, plus 10 px of
    // padding.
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
    // The data area is drawn before the empty check, so even a figure with no trials shows its
    // frame and scale.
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
    // Several series are drawn thin with their mean thick; one series is drawn thick alone with no
    // interval.
    const bool withMean = series.size() > 1;
    const bool joined = layout.continuumStep.has_value();
    if (withMean) {
        // Side offsets spread over at most 35 % of a slot and never over 12 px; e.g. 3 series with
        // a 12 px spread sit at −6, 0 and +6.
        const double spread = std::min(axis.slot * 0.35, 12.0);
        for (std::size_t i = 0; i < series.size(); ++i) {
            const double offset =
                spread * (static_cast<double>(i) / static_cast<double>(series.size() - 1) - 0.5);
            const std::vector<Point> points = seriesPoints(layout, axis, series[i], offset);
            out << "<g class=\"subject\"><title>" << xmlText(series[i].label) << "</title>\n";
            // Lines join points only along a continuum; other layouts leave the points unjoined.
            if (joined) {
                writeLines(out, top, points, colourOf(i), false, kProportions);
            }
            for (const Point& point : points) {
                writeMarker(out, top, point, colourOf(i), false, axis.slot, kProportions);
            }
            out << "</g>\n";
        }
    }
    // Drawn after the subjects so that the mean markers lie on top of them in SVG painting order.
    const std::vector<Point> mean =
        withMean ? meanPoints(layout, axis, series) : seriesPoints(layout, axis, series[0], 0);
    if (joined) {
        writeLines(out, top, mean, kMeanColour, true, kProportions);
    }
    for (const Point& point : mean) {
        // The bar comes before the marker so the marker covers the bar's middle; points without
        // low and high are passed too.
        writeErrorBar(out, top, point, axis.slot, kProportions);
        writeMarker(out, top, point, kMeanColour, true, axis.slot, kProportions);
    }
    writeLegend(out, top, series, withMean, withCounts);
    out << "</g>\n";
}

} // namespace sonmira::report
