// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace sonmira::media {

// Frames in a span of time at `rate`, rounded to the nearest frame; and back.
std::int64_t framesIn(std::chrono::nanoseconds span, int rate);
std::chrono::nanoseconds spanOf(std::int64_t frames, int rate);

// Decides on which frame of an output stream each sound starts.
//
// Frames are tied to moments of the monotonic clock. A sound placed afresh starts a margin
// ahead of the frame the stream renders at the moment of the call, and that frame is tied to
// the call. A later sound is chained: placed after the last one's last frame by the time from
// the moment tied to that frame to its call. Every sound thus starts the same latency after
// its call, whatever the output latency; a return that came late (the thread was held up)
// does not move the next sound against its call.
//
// When to start afresh instead: after more than `idleAfter` since the last sound ended
// (nothing then depends on it); when the chained frame has already been rendered (late); and
// when the stream has drifted from the monotonic clock by more than `maxDrift` since the tie
// was made. Drift comes from a device crystal that runs up to ~100 ppm off, and in steps from
// an underrun upstream that inserted silence; left alone it would keep growing the latency, or
// eat up the margin and make sounds late. Renewing the tie moves only the sound placed, never
// a gap: the second sound of a pair is not placed by time at all, placeAfterLast() puts it a
// given number of frames after the first one's last, so its gap is exact by construction.
//
// Pure arithmetic: knows nothing of the stream but the numbers passed in; one thread.
class SoundPlacement {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration idleAfter = std::chrono::seconds(60);
        Clock::duration maxDrift = std::chrono::milliseconds(2);
        // Time allowed between the call and the moment a first sound reaches the stream, on
        // top of the two callback periods of the margin: how long the thread may be held up
        // there before the sound is late. Also the slack for a sound server that takes a
        // larger block than a period at once.
        Clock::duration preparation = std::chrono::milliseconds(30);
    };

    // The stream's frame clock as seen by one call.
    struct Stream {
        std::int64_t framesAtCall = 0; // frame the stream renders at the moment of the call
        std::int64_t rendered = 0;     // frames already rendered when the sound is handed over
        std::int64_t period = 0;       // largest callback buffer so far, in frames
    };

    enum class Kind { Fresh, Chained, Paused, Late, Resynchronised };

    struct Placement {
        std::int64_t first = 0; // the sound's first frame on the stream
        Clock::time_point end;  // the moment tied to the frame after its last
        Kind kind = Kind::Fresh;
        std::int64_t late = 0; // frames after the one it was meant for, when Late
    };

    explicit SoundPlacement(int rate) : SoundPlacement(rate, Limits{}) {}
    SoundPlacement(int rate, Limits limits);

    // Places a sound of `frames` frames called at `call`.
    Placement place(Clock::time_point call, std::int64_t frames, const Stream& stream);

    // Places a sound of `frames` frames `gap` frames after the last one's last frame; it is
    // Paused. Nothing must have been placed yet: the output is told so before any of the two
    // is heard.
    Placement placeAfterLast(std::int64_t frames, std::int64_t gap);

    // The stream started the last sound `frames` later than placed; returns its new end.
    Clock::time_point delayLast(std::int64_t frames);

private:
    Clock::time_point timeOf(std::int64_t frame) const;

    int m_rate;
    Limits m_limits;
    bool m_chained = false;
    std::int64_t m_anchorFrame = 0;
    Clock::time_point m_anchorTime;
    std::int64_t m_lastEnd = 0;
};

} // namespace sonmira::media
