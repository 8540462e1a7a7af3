// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace sonmira::check {

// The screens the window system lists, asked through the same toolkit the program opens its
// windows with. Asked only where a display is named (DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM): without one there is nothing to ask and nothing is opened.
struct ScreenSurvey {
    struct Screen {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    bool asked = false;
    std::vector<Screen> screens;
};

ScreenSurvey surveyScreens();

} // namespace sonmira::check
