// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/schedule/FrameRenderer.h"

#include <chrono>
#include <cstdint>

namespace sonmira::media {

// Watches an output take frames while the playing thread waits on it: one that takes none for
// longer than the limit has stalled (a server that stopped asking, a device that hung), and
// the wait ends with an error instead of lasting for ever.
class StallWatch {
public:
    using Clock = FrameRenderer::Clock;

    StallWatch(const FrameRenderer& renderer, Clock::duration limit, Clock::time_point now);

    // Throws OutputError naming the limit when no frame has been taken for longer than it.
    void check(Clock::time_point now);
    // The moment the output counts as stalled unless it takes a frame before.
    Clock::time_point stalledAt() const { return m_progress + m_limit; }

private:
    const FrameRenderer& m_renderer;
    Clock::duration m_limit;
    std::int64_t m_rendered;
    Clock::time_point m_progress;
};

} // namespace sonmira::media
