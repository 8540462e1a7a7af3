// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"

#include <chrono>

namespace sonmira::media {

// Sleeps until `deadline` of std::chrono::steady_clock (the monotonic clock), also through
// signals; returns at once for a moment passed. Never throws.
void sleepUntil(std::chrono::steady_clock::time_point deadline);

// The pause between sounds: sleeps until a deadline on the monotonic clock, so the processor
// is free meanwhile (the sound server needs it more than we do). Nothing exact hangs on it: a
// pair's gap is made of frames by the player, and the pause after an answer is a break; the
// kernel wakes the thread some microseconds after the deadline. A signal that wakes the thread
// early does not shorten the pause. Blocks the calling thread; never throws.
class SleepPause : public Pause {
public:
    void Delay(std::uint32_t ms) override;
};

} // namespace sonmira::media
