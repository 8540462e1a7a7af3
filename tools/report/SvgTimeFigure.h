// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/PlotLayout.h"
#include "tools/report/ResponseTimes.h"
#include "tools/report/SvgFigure.h"

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::report {

// The response times (rt_offset_ms) of one subject's answered, logged trials at each point of
// the layout, in the layout's order.
struct SlotTimes {
    std::vector<std::vector<double>> same;
    std::vector<std::vector<double>> different;
};

SlotTimes slotTimes(const PlotLayout& layout, const std::vector<TimedTrial>& trials);

struct TimeSeries {
    std::string label;
    SlotTimes times;
};

// The figure of the median response time per pair, `top` pixels down the picture, on the x
// axis of the proportions' figure: each series' medians with thin markers and the mean of the
// medians with its 95 % t-interval, or a single series thick alone; the y axis in ms, from 0
// or below where a median is negative.
void writeSvgTimeFigure(std::ostream& out, double top, const FigureText& text,
                        const PlotLayout& layout, const std::vector<TimeSeries>& series);

} // namespace sonmira::report
