// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"

namespace sonmira::media {

// The pause between sounds: spins on the monotonic clock (std::chrono::steady_clock) for the
// whole pause without sleeping or yielding, so it ends within microseconds of its length.
// Keeps one processor busy meanwhile; blocks the calling thread; never throws.
class SpinPause : public Pause {
public:
    void Delay(std::uint32_t ms) override;
};

} // namespace sonmira::media
