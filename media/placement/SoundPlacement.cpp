// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/placement/SoundPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace sonmira::media {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// a * b / c rounded to nearest, for b, c > 0, without overflowing for a up to years of
// nanoseconds or frames.
std::int64_t scaleRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    const bool negative = a < 0;
    const std::int64_t magnitude = negative ? -a : a;
    const std::int64_t whole = magnitude / c * b;
    const std::int64_t rest = (magnitude % c * b + c / 2) / c;
    return negative ? -(whole + rest) : whole + rest;
}

} // namespace

std::int64_t framesIn(std::chrono::nanoseconds span, int rate) {
    return scaleRounded(span.count(), rate, kNanosPerSecond);
}

std::chrono::nanoseconds spanOf(std::int64_t frames, int rate) {
    return std::chrono::nanoseconds(scaleRounded(frames, kNanosPerSecond, rate));
}

SoundPlacement::SoundPlacement(int rate, Limits limits) : m_rate(rate), m_limits(limits) {}

SoundPlacement::Placement SoundPlacement::place(Clock::time_point call, std::int64_t frames,
                                                const Stream& stream) {
    // Frames before this one may be in a callback already running when the sound is handed
    // over; a sound starting there would lose its head.
    const std::int64_t earliest = stream.rendered + stream.period;
    const std::int64_t fresh =
        stream.framesAtCall + 2 * stream.period + framesIn(m_limits.preparation, m_rate);

    Kind kind = Kind::Fresh;
    std::int64_t first = 0;
    std::int64_t meant = 0;
    // Measured from the moment the last sound's end is tied to, not from the actual return:
    // a return the thread made late then does not move the next sound against its call, so
    // every sound starts the same latency after its call.
    const Clock::duration sinceEnd = call - timeOf(m_lastEnd);
    if (m_chained && sinceEnd <= m_limits.idleAfter) {
        const std::int64_t chained = meant = m_lastEnd + framesIn(sinceEnd, m_rate);
        if (chained < earliest)
            kind = Kind::Late;
        else if (std::abs(chained - fresh) > framesIn(m_limits.maxDrift, m_rate))
            kind = Kind::Resynchronised;
        else {
            kind = Kind::Chained;
            first = chained;
        }
    }
    if (kind != Kind::Chained) {
        m_anchorFrame = fresh;
        m_anchorTime = call;
        // A late sound starts as soon as it can; any other starts a margin ahead.
        first = kind == Kind::Late ? earliest : std::max(fresh, earliest);
    }
    m_chained = true;
    m_lastEnd = first + frames;
    return {first, timeOf(m_lastEnd), kind, kind == Kind::Late ? first - meant : 0};
}

SoundPlacement::Placement SoundPlacement::placeAfterLast(std::int64_t frames, std::int64_t gap) {
    const std::int64_t first = m_lastEnd + gap;
    m_lastEnd = first + frames;
    return {first, timeOf(m_lastEnd), Kind::Paused, 0};
}

SoundPlacement::Clock::time_point SoundPlacement::delayLast(std::int64_t frames) {
    m_lastEnd += frames;
    return timeOf(m_lastEnd);
}

SoundPlacement::Clock::time_point SoundPlacement::timeOf(std::int64_t frame) const {
    return m_anchorTime +
           std::chrono::duration_cast<Clock::duration>(spanOf(frame - m_anchorFrame, m_rate));
}

} // namespace sonmira::media
