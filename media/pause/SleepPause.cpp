// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SleepPause.h"

#include <cerrno>
#include <ctime>

namespace sonmira::media {

void sleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    if (since <= 0)
        return;
    const timespec at{static_cast<time_t>(since / 1'000'000'000),
                      static_cast<long>(since % 1'000'000'000)};
    // An absolute deadline: a wake-up by a signal sleeps on to the same moment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void SleepPause::Delay(std::uint32_t ms) {
    if (ms == 0)
        return;
    sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

} // namespace sonmira::media
