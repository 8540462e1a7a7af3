// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/PlotLayout.h"

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::report {

inline constexpr double kFigureWidth = 960;
inline constexpr double kFigureHeight = 540;

// The answers of one subject (or one run) at each point of the layout.
struct FigureSeries {
    std::string label;
    SlotAnswers answers;
};

struct FigureText {
    std::string title;   // above the data area
    std::string caption; // the line under the title, the d' of the figure
};

// One figure of the proportion of "different" answers, `top` pixels down the picture: the data
// area at the left with the same and the different points in two groups, the legend at its
// right. With several series each is drawn with thin markers and the mean across them with
// thick ones and its 95 % t-interval as error bars; a single series is drawn thick alone.
// Points are joined only along a continuum. Text is XML-escaped here.
void writeSvgFigure(std::ostream& out, double top, const FigureText& text, const PlotLayout& layout,
                    const std::vector<FigureSeries>& series);

} // namespace sonmira::report
