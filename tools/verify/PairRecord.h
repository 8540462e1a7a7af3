// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace sonmira::verify {

// One pair the trial loop asked for, as the player was called and what it returned.
struct PairRecord {
    std::string first;
    std::string second;
    std::uint32_t isiMs = 0;
    std::chrono::steady_clock::time_point called;
    media::PairTiming timing;
};

} // namespace sonmira::verify
