// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"

#include <string>

namespace sonmira::testaudio {

// What the output's check before a run refuses with, or "" when it lets the run start.
inline std::string refusalOf(media::OutputControl& output, const media::OutputSettings& settings) {
    try {
        output.checkBeforeRun(settings);
    } catch (const media::OutputRefused& refused) {
        return refused.what();
    }
    return {};
}

} // namespace sonmira::testaudio
