// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"

namespace sonmira::media {

// The pause between sounds: spins on the monotonic clock (std::chrono::steady_clock) for the
// whole pause without sleeping or yielding, so it ends within microseconds of its length.
// Keeps one processor busy meanwhile; blocks the calling thread; never throws.
//
// Given a listener (the program's player), it tells it each pause as it begins, so that a
// sound after the pause starts exactly the pause's length after the one before it, on the
// output's own frames, even when the thread is held up around the pause.
class SpinPause : public Pause {
public:
    SpinPause() = default;
    // `listener` must outlive the pause.
    explicit SpinPause(PauseListener& listener) : m_listener(&listener) {}

    void Delay(std::uint32_t ms) override;

private:
    PauseListener* m_listener = nullptr;
};

} // namespace sonmira::media
