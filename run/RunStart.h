// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace sonmira::run {

// The moment a run started, on both clocks: the monotonic one every onset and click is
// measured on, and the wall clock that names it for people.
struct RunStart {
    using Clock = std::chrono::steady_clock;
    Clock::time_point moment;
    std::chrono::system_clock::time_point wall;

    // Both clocks read together, now.
    static RunStart now();
    // `moment`, a little before now, on both clocks: the wall clock is read now and put back
    // by as much as the monotonic clock has moved since.
    static RunStart at(Clock::time_point moment);
};

// Local time with its UTC offset, to the millisecond: 2026-12-17T09:14:03.125+01:00.
std::string isoLocalTime(std::chrono::system_clock::time_point wall);

} // namespace sonmira::run
