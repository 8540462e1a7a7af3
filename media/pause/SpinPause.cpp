// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SpinPause.h"

#include <chrono>

namespace sonmira::media {

// Busy-waits on the steady clock until `ms` has passed, holding the processor throughout; a zero
// `ms` returns at the first check.
void SpinPause::Delay(std::uint32_t ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto length = std::chrono::milliseconds(ms);
    while (Clock::now() - start < length) {
    }
}

} // namespace sonmira::media
