// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>

namespace sonmira::report {

// The page a figure is drawn for: one column or the whole width of a journal's page, or a
// 16:9 slide (the PNG of a slide is 1920 x 1080 pixels).
enum class FigureSize { Column, Page, Slide };

// The names --size takes.
const std::map<std::string, FigureSize>& figureSizeNames();

// Lengths in points (1/72 inch).
struct FigureSizeSpec {
    double width = 0;
    double height = 0; // 0: as tall as the figure needs
    double text = 0;   // ticks, captions and legends
    double title = 0;
    double small = 0;        // pair labels and notes
    double smallest = 0;     // pair labels, when a fixed height leaves no room for more
    double dataHeight = 0;   // a data area's height where the height is free
    double fewestData = 0;   // the least a data area gets
    double pngDpi = 0;       // pixels per inch of the PNG
    bool sideBySide = false; // the response-time panel beside the proportions, not below
};

FigureSizeSpec figureSizeSpec(FigureSize size);

} // namespace sonmira::report
