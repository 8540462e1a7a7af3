// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sonmira::bench {

// bench-timing's accuracy batch: trials run through the trial loop on a real player with a
// scripted subject who answers at known moments after the second sound, recorded at the
// private sink's monitor; prints how the timing the player gave agrees with the recording.

void printAccuracyHeader();

// Runs the pairs `files` names (two files a pair, in order) `repeats` times through the trial
// loop on `player` with Isi `isiMs`, answers in a folder of its own, and prints one line
// headed `condition` and `playerName`. `sounds` maps every file to its samples as the sink at
// `rate` receives them.
void runAccuracyBatch(media::Player& player, const std::string& playerName,
                      const std::string& condition, const std::vector<std::string>& files,
                      const std::map<std::string, std::vector<std::int16_t>>& sounds, int rate,
                      std::int32_t isiMs, std::int32_t repeats, const std::string& load);

} // namespace sonmira::bench
