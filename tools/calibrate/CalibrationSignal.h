// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::calibrate {

// The calibration tone: 1000 Hz, RMS 0.1 of full scale (-20 dBFS; peak 0.1 x sqrt 2).
inline constexpr double kToneHz = 1000.0;
inline constexpr double kToneRms = 0.1;
inline constexpr double kFadeInSeconds = 1.0;

// What is looped: a first stretch that fades in over kFadeInSeconds, then `loop` again and
// again. Both are float WAV files of one rate and channel count, so one stream plays them.
struct LoopFiles {
    std::string first;
    std::string loop;
};

// One second of the tone at `rate` Hz, mono: a whole number of cycles, so that it loops
// without a seam. Written into `folder`. Throws std::runtime_error.
LoopFiles writeTone(const std::string& folder, int rate);
// The sound file `path`, as it is and faded in. Throws std::runtime_error naming it.
LoopFiles writeSoundLoop(const std::string& folder, const std::string& path);

} // namespace sonmira::calibrate
