// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::setup {

// What the listener heard of the pair `first`, `second` other than the parameter file
// describes it (started late, split or gap lengthened by silence, the two on two streams),
// one sentence each for the experimenter; none when it was heard as set up. The trial loop
// writes them to standard error, Play Example shows them.
std::vector<std::string> playbackNotes(const media::PairTiming& heard, const std::string& first,
                                       const std::string& second, std::uint32_t isiMs);

// Writes each of playbackNotes() to standard error as a line "sonmira: NOTE".
void sayPlayback(const media::PairTiming& heard, const std::string& first,
                 const std::string& second, std::uint32_t isiMs);

} // namespace sonmira::setup
