// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgTimeFigure.h"

#include "tools/report/FigureParts.h"
#include "tools/report/Subjects.h"
#include "tools/report/SvgPlot.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sonmira::report {
namespace {

using namespace figure;
using text::fixed;

// A step of 1, 2, 2.5 or 5 times a power of ten that cuts `span` into four to eight parts.
double tickStep(double span) {
    // Aims at a quarter of the span and rounds up to the next of these steps within the decade of
    // that quarter. For example, span 700 gives raw 175 and power 100: 1 × 100 falls short and 2 ×
    // 100 = 200 is the step. The span must be above zero for the logarithm, and scaleOf passes at
    // least 1.
    const double raw = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    // Reached when the quarter is above 5 × power: raw 800 with power 100 gives 1000.
    return 10 * power;
}

// Computes one subject's median per slot, shifted `offset` pixels sideways so subjects at the same
// pair do not cover each other. A slot whose times give no median gets no point, so a point's slot
// is its stored index, not its position in the vector. The times are indexed by slot, so they must
// come from the same layout, as slotTimes builds them.
std::vector<Point> medianPoints(const PlotLayout& layout, const XAxis& axis,
                                const TimeSeries& series, double offset) {
    std::vector<Point> points;
    const auto add = [&](bool same, const std::vector<PlotSlot>& slots,
                         const std::vector<std::vector<double>>& times) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (const auto median = quantileType7(times[i], 0.5)) {
                // A single subject's median has no interval; the tooltip is escaped for XML before
                // it goes into the SVG.
                points.push_back(
                    {same, i, axis.x(same, i) + offset, *median, std::nullopt, std::nullopt,
                     xmlText(series.label + ": " + slots[i].fullLabel + ": median " +
                             fixed(*median, 1) + " ms of " + std::to_string(times[i].size()))});
            }
        }
    };
    add(true, layout.same, series.times.same);
    add(false, layout.different, series.times.different);
    return points;
}

// The mean of the series' medians at each point, with its t-interval.
std::vector<Point> meanPoints(const PlotLayout& layout, const XAxis& axis,
                              const std::vector<TimeSeries>& series) {
    std::vector<Point> points;
    // `group` picks either the same or the different times of every series, so one loop serves
    // both halves of the axis.
    const auto add = [&](bool same, const std::vector<PlotSlot>& slots,
                         std::vector<std::vector<double>> SlotTimes::*group) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Only subjects with a median at this slot count, so n can differ from slot to slot
            // and from the number of series.
            std::vector<double> medians;
            for (const TimeSeries& one : series) {
                if (const auto median = quantileType7((one.times.*group)[i], 0.5)) {
                    medians.push_back(*median);
                }
            }
            // When acrossSubjects gives nothing for these medians, the slot gets no mean point.
            if (const auto across = acrossSubjects(medians)) {
                points.push_back(
                    {same, i, axis.x(same, i), across->mean, across->low, across->high,
                     xmlText("mean of " + std::to_string(across->n) + ": " + slots[i].fullLabel +
                             ": " + fixed(across->mean, 1) + " ms")});
            }
        }
    };
    add(true, layout.same, &SlotTimes::same);
    add(false, layout.different, &SlotTimes::different);
    return points;
}

// Holds the value range together with the tick step it was rounded to, so the drawn ticks fall on
// the range's ends.
struct TimeScale {
    ValueScale range;
    double step = 1;
};

// From 0, or the lowest value below it, to the highest, in whole ticks.
TimeScale scaleOf(const std::vector<std::vector<Point>>& groups) {
    // Both start at 0 so the axis always includes zero, and bar ends count as well as markers, so
    // no bar is cut off. For example, medians up to 730 ms and nothing below 0 give step 200 and
    // range 0 to 800. A bar low of -30 instead gives span 760, still step 200, and range -200 to
    // 800.
    double low = 0;
    double high = 0;
    for (const std::vector<Point>& points : groups) {
        for (const Point& point : points) {
            low = std::min({low, point.p, point.low.value_or(point.p)});
            high = std::max({high, point.p, point.high.value_or(point.p)});
        }
    }
    const double step = tickStep(std::max(high - low, 1.0));
    // The top is at least one step above the bottom, so a figure without points still gets a range
    // of nonzero height.
    return {{std::floor(low / step) * step, std::max(std::ceil(high / step), 1.0) * step}, step};
}

void writeTimeArea(std::ostream& out, double top, const TimeScale& ticks) {
    const ValueScale& scale = ticks.range;
    const double step = ticks.step;
    out << "<rect class=\"plot-area\" x=\"" << kLeft << "\" y=\"" << top + kPlotTop << "\" width=\""
        << kPlotWidth << "\" height=\"" << kPlotHeight << "\" fill=\"none\" stroke=\"#444\"/>\n";
    // Walks the ticks from bottom to top; the half step of slack keeps the top tick when repeated
    // additions land just above scale.high.
    for (double value = scale.low; value <= scale.high + step / 2; value += step) {
        const double y = yOf(top, value, scale);
        // The frame already draws the bottom and top edges, so grid lines go only between them.
        // The line at zero is darker, so it stands out when the range reaches below zero.
        if (value > scale.low && value < scale.high) {
            out << "<line x1=\"" << kLeft << "\" y1=\"" << fixed(y, 1) << "\" x2=\""
                << kLeft + kPlotWidth << "\" y2=\"" << fixed(y, 1) << "\" stroke=\""
                << (std::abs(value) < step / 2 ? "#888" : "#ddd") << "\"/>\n";
        }
        // Steps below 1 ms get one decimal, so labels a fraction of a millisecond apart still read
        // differently.
        out << "<text class=\"y-label\" x=\"" << kLeft - 8 << "\" y=\"" << fixed(y + 4, 1)
            << "\" text-anchor=\"end\">" << fixed(value, step < 1 ? 1 : 0) << "</text>\n";
    }
    // The title is rotated about its own anchor, 24 px from the left edge, and centred on the
    // plot's height.
    out << "<text class=\"axis-title\" transform=\"translate(24 "
        << fixed(top + kPlotTop + kPlotHeight / 2, 1)
        << ") rotate(-90)\" text-anchor=\"middle\">median RT after the second sound (ms)</text>\n";
}

void writeTimeLegend(std::ostream& out, double top, const std::vector<TimeSeries>& series) {
    constexpr double lineHeight = 17;
    constexpr std::size_t mostSubjects = 11;
    out << "<g class=\"legend\">\n";
    double y = top + kPlotTop + 18;
    // With several series, each gets a thin entry, up to 11, then a count of the rest, then the
    // mean with its bars note.
    if (series.size() > 1) {
        const std::size_t shown = std::min(series.size(), mostSubjects);
        for (std::size_t i = 0; i < shown; ++i, y += lineHeight) {
            writeLegendEntry(out, y, colourOf(i), LegendMarker::Thin, series[i].label);
        }
        if (shown < series.size()) {
            out << "<text x=\"" << kLegendLeft + 26 << "\" y=\"" << y << "\">\xE2\x80\xA6 and "
                << series.size() - shown << " more</text>\n";
            y += lineHeight;
        }
        writeLegendEntry(out, y, kMeanColour, LegendMarker::ThickWithBar, "mean of the medians");
        y += lineHeight;
        out << "<text x=\"" << kLegendLeft + 26 << "\" y=\"" << y
            << "\" font-size=\"11\">bars: 95% t-interval</text>\n";
    } else {
        // Reached only with exactly one series: writeSvgTimeFigure returns before the legend when
        // there is none, so front() is never taken on an empty vector.
        writeLegendEntry(out, y, kMeanColour, LegendMarker::Thick, series.front().label);
    }
    y += 1.5 * lineHeight;
    out << "<text x=\"" << kLegendLeft + 8 << "\" y=\"" << y << "\" font-size=\"11\">"
        << "answered, logged trials</text>\n<text x=\"" << kLegendLeft + 8 << "\" y=\"" << y + 14
        << "\" font-size=\"11\">of every outcome</text>\n";
    // Counts the second text line before the frame's height is taken from y.
    y += 14;
    out << "<rect class=\"legend-frame\" x=\"" << kLegendLeft << "\" y=\"" << top + kPlotTop
        << "\" width=\"" << kLegendWidth - 14 << "\" height=\"" << fixed(y + 10 - top - kPlotTop, 1)
        << "\" fill=\"none\" stroke=\"#bbb\"/>\n</g>\n";
}

} // namespace

// Each name pair of each slot points at that slot's vector of times. The pointers stay valid
// because the vectors are sized here and never resized afterwards. A name pair listed in two slots
// goes to the one indexed later, and different slots are indexed after same ones.
SlotTimes slotTimes(const PlotLayout& layout, const std::vector<TimedTrial>& trials) {
    SlotTimes times{std::vector<std::vector<double>>(layout.same.size()),
                    std::vector<std::vector<double>>(layout.different.size())};
    std::map<std::pair<std::string, std::string>, std::vector<double>*> byNames;
    const auto index = [&](const std::vector<PlotSlot>& slots,
                           std::vector<std::vector<double>>& values) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            for (const auto& names : slots[i].pairs) {
                byNames[names] = &values[i];
            }
        }
    };
    index(layout.same, times.same);
    index(layout.different, times.different);
    for (const TimedTrial& trial : trials) {
        const auto slot = byNames.find({trial.record->stim1, trial.record->stim2});
        // A trial is kept only when answered (response not -1), with an offset time, at a pair the
        // layout places. trial.record and trial.row are dereferenced without a check, so neither
        // may be null.
        if (trial.record->response >= 0 && trial.row->rtOffsetMs && slot != byNames.end()) {
            slot->second->push_back(*trial.row->rtOffsetMs);
        }
    }
    return times;
}

void writeSvgTimeFigure(std::ostream& out, double top, const FigureText& text,
                        const PlotLayout& layout, const std::vector<TimeSeries>& series) {
    out << "<g class=\"figure time-figure\">\n<text class=\"title\" x=\"" << kLeft << "\" y=\""
        << top + 28 << "\" font-size=\"17\" font-weight=\"bold\">" << xmlText(text.title)
        << "</text>\n"
        << "<text class=\"caption\" x=\"" << kLeft << "\" y=\"" << top + 52
        << "\" font-size=\"13\">" << xmlText(text.caption) << "</text>\n";
    const XAxis axis(layout.same.size(), layout.different.size());
    const bool withMean = series.size() > 1;
    // Subjects are spread over at most 12 px, or 35 % of a narrower slot, centred on the slot:
    // three series with spread 12 sit at -6, 0 and +6. The division by series.size() - 1 runs only
    // with several series.
    const double spread = std::min(axis.slot * 0.35, 12.0);
    std::vector<std::vector<Point>> subjects;
    for (std::size_t i = 0; withMean && i < series.size(); ++i) {
        const double offset =
            spread * (static_cast<double>(i) / static_cast<double>(series.size() - 1) - 0.5);
        subjects.push_back(medianPoints(layout, axis, series[i], offset));
    }
    // One series has its own unshifted medians take the place of the mean, drawn thick; no series
    // has nothing to draw.
    const std::vector<Point> mean = series.empty() ? std::vector<Point>{}
                                    : withMean     ? meanPoints(layout, axis, series)
                                                   : medianPoints(layout, axis, series[0], 0);
    // The scale covers subjects and mean alike, bars included.
    std::vector<std::vector<Point>> all = subjects;
    all.push_back(mean);
    const TimeScale ticks = scaleOf(all);
    const ValueScale& scale = ticks.range;
    // The frame and y axis are written before the empty case, so a figure without times still
    // shows its area and title.
    writeTimeArea(out, top, ticks);
    if (mean.empty()) {
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\""
            << top + kPlotTop + kPlotHeight / 2
            << "\" text-anchor=\"middle\">no response times</text>\n</g>\n";
        return;
    }
    writeXAxis(out, top, layout, axis);
    const bool joined = layout.continuumStep.has_value();
    // Subject groups are written before the mean so the mean is painted over them; each group's
    // title names the subject on hover.
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        out << "<g class=\"subject\"><title>" << xmlText(series[i].label) << "</title>\n";
        // Lines join the points only when the layout has a continuum step; otherwise the slots
        // stand apart as markers.
        if (joined) {
            writeLines(out, top, subjects[i], colourOf(i), false, scale);
        }
        for (const Point& point : subjects[i]) {
            writeMarker(out, top, point, colourOf(i), false, axis.slot, scale);
        }
        out << "</g>\n";
    }
    if (joined) {
        writeLines(out, top, mean, kMeanColour, true, scale);
    }
    for (const Point& point : mean) {
        // The bar is written before the marker so the marker covers the bar's middle.
        writeErrorBar(out, top, point, axis.slot, scale);
        writeMarker(out, top, point, kMeanColour, true, axis.slot, scale);
    }
    writeTimeLegend(out, top, series);
    out << "</g>\n";
}

} // namespace sonmira::report
