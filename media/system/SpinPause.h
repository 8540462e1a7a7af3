// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"

namespace sonmira::media {

class PortAudioPlayer;

// The pause between sounds: spins on the monotonic clock (std::chrono::steady_clock) for the
// whole pause without sleeping or yielding, so it ends within microseconds of its length.
// Keeps one processor busy meanwhile; blocks the calling thread; never throws.
//
// Given the program's player, it tells it each pause as it begins, so that a sound after the
// pause starts exactly the pause's length after the one before it, on the output's own
// frames, even when the thread is held up around the pause.
class SpinPause : public Pause {
public:
    SpinPause() = default;
    // `player` must outlive the pause.
    explicit SpinPause(PortAudioPlayer& player) : m_player(&player) {}

    void Delay(std::uint32_t ms) override;

private:
    PortAudioPlayer* m_player = nullptr;
};

} // namespace sonmira::media
