// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/StallWatch.h"

#include "media/schedule/StreamFormat.h"

#include <string>

namespace sonmira::media {

// The first count is taken here, so only frames rendered after construction count as progress.
StallWatch::StallWatch(const FrameRenderer& renderer, Clock::duration limit, Clock::time_point now)
    : m_renderer(renderer), m_limit(limit), m_rendered(renderer.rendered()), m_progress(now) {}

void StallWatch::check(Clock::time_point now) {
    // Any change of the count is progress; with a limit of 2 s and the last change at 10 s, a
    // check at 12 s passes and one just after it throws.
    if (const std::int64_t latest = m_renderer.rendered(); latest != m_rendered) {
        m_rendered = latest;
        m_progress = now;
    } else if (now - m_progress > m_limit) {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(m_limit);
        throw OutputError("the sound output took no samples for " + std::to_string(limit.count()) +
                          " ms");
    }
}

} // namespace sonmira::media
