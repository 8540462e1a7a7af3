// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/FigureSize.h"

namespace sonmira::report {
const std::map<std::string, FigureSize>& figureSizeNames() {
    static const std::map<std::string, FigureSize> names{
        {"column", FigureSize::Column}, {"page", FigureSize::Page}, {"slide", FigureSize::Slide}};
    return names;
}

// A PDF's page is whole points: a column is 252 (88.9 mm, within 89), a page 518 (182.7 mm).
FigureSizeSpec figureSizeSpec(FigureSize size) {
    switch (size) {
    case FigureSize::Column:
        return {252, 0, 8, 9, 7, 7, 110, 60, 600, false};
    case FigureSize::Page:
        return {518, 0, 8, 9, 7, 7, 140, 70, 600, false};
    case FigureSize::Slide:
        break;
    }
    // 960 x 540 points: 1920 x 1080 pixels at 144 per inch.
    return {960, 540, 13, 16, 11, 7, 0, 60, 144, true};
}

} // namespace sonmira::report
