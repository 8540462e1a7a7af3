// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sonmira::bench {

// bench-timing's figure of the program's share of a core: a run of 20 trials through the
// trial loop as a subject takes it, on the server player `player` and the default output, the
// output checked by the server's own control around every trial (which aims the player with
// `playTo` and closes its stream with `close`), the timing log on, an answer `answerMs` after
// each pair and the one-second break after it. Prints one line headed `condition`. `files`
// holds at least 20 sounds, taken two a pair.
void printRunCpu(media::Player& player, const std::function<void(const std::string&)>& playTo,
                 const std::function<void()>& close, const std::vector<std::string>& files,
                 std::int32_t isiMs, std::uint32_t answerMs, const std::string& condition);

} // namespace sonmira::bench
