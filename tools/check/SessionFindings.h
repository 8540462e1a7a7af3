// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"
#include "tools/check/ExperimentCheck.h"
#include "tools/check/ScreenSurvey.h"

#include <string>
#include <vector>

namespace sonmira::check {

// "Test window: full screen on screen 2 "HDMI-1" (1920 x 1080 at 1280,0), controls scaled by
// 1.5", with the screens there are; a line per screen.
std::string testWindowText(const setup::WindowPlacement& placement, const ScreenSurvey& survey);

// What START TEST would refuse of the session's keys: an instructions file that cannot be
// read (resolved against the experiment's folder, as the program's working directory), a
// screen that is not there.
std::vector<Finding> sessionFindings(const ExperimentCheck& check, const ScreenSurvey& survey);

} // namespace sonmira::check
