// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::bench {

// bench-timing's figure of the program's share of a core: a run of 20 trials through the
// trial loop as a subject takes it, on the program's own player and output (the route the
// default output resolves to), the output checked around every trial, the timing log on, an
// answer `answerMs` after each pair and the one-second break after it. Prints one line headed
// `condition`. `files` holds at least kRunCpuSounds sounds, taken two a pair.
constexpr std::size_t kRunCpuSounds = 20;
void printRunCpu(const std::vector<std::string>& files, std::int32_t isiMs, std::uint32_t answerMs,
                 const std::string& condition);

} // namespace sonmira::bench
