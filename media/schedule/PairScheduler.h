// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/decoder/SoundFile.h"
#include "media/placement/SoundPlacement.h"
#include "media/schedule/ScheduledStream.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace sonmira::media {

// Places sounds and pairs on one open stream's frame clock and follows them until they are
// heard: the first sound placed so that every first sound starts the same latency after its
// call (see SoundPlacement), the second tied to the first's end inside the callback, so that
// the pause holds to the frame however late the first starts. Knows no sound library: the
// stream is any ScheduledStream. Says nothing itself: what happened (late, split by silence,
// underruns) comes back in PairTiming and Heard. A call returns the sounds' length (and the
// pause) after its call, as the next call's placement expects, which is the placement's margin
// before the last frames are rendered: a silence the output inserts in those is in the
// counters later, not in what the call returned.
// One thread, the one that plays; throws OutputError when the stream stops or takes no samples
// for the stall limit.
class PairScheduler {
public:
    using Clock = ScheduledStream::Clock;

    struct Counters {
        std::uint64_t sounds = 0;         // sounds played to their end
        std::uint64_t paused = 0;         // second sounds placed the pause after the first
        std::uint64_t late = 0;           // started later than their placement (machine stalled)
        std::uint64_t resynchronised = 0; // placed afresh: the output drifted from the clock
        std::uint64_t underruns = 0;      // callbacks the device ran dry before (all streams)
        std::uint64_t split = 0;          // sounds the device ran dry inside
        std::uint64_t gapsStretched = 0;  // pair gaps the device ran dry inside
        std::uint64_t streamsOpened = 0;
        std::uint64_t pairsApart = 0; // pairs whose sounds could not share one stream
    };

    // Where a sound played alone was heard (its first frame and the one after its last).
    struct Heard {
        Clock::time_point start;
        Clock::time_point end;
        int rate = 0;
        std::int64_t lateFrames = 0;
        bool late = false;
        bool split = false;
        std::uint64_t underruns = 0;
    };

    // `counters` outlives the scheduler and is counted into.
    PairScheduler(ScheduledStream& stream, SoundPlacement::Limits placement,
                  Clock::duration stallLimit, Counters& counters);

    // Plays `sound` (in the stream's sample type), placed for `call`; returns once its last
    // frame is heard.
    Heard playOne(SoundFile sound, Clock::time_point call);
    // Plays `first`, then `second` exactly `isiMs` after the first's last frame, placed for
    // `call`; returns once the second's last frame is heard.
    PairTiming playPair(SoundFile first, std::uint32_t isiMs, SoundFile second,
                        Clock::time_point call);
    // Returns once everything handed over is heard.
    void drain();
    // Which sound of the last call was playing: 0 the first, 1 the second; whose name an
    // OutputError is to carry.
    int playing() const { return m_playing; }

private:
    // A sound handed to the stream whose start the callback has yet to decide.
    struct Sent {
        int slot = -1;
        std::int64_t placed = 0; // the frame it was placed on
        std::int64_t delay = -1; // frames the callback started it later; -1 while unknown
    };

    // Calls `done(now)` after every callback until it holds, never waiting past `*deadline`
    // when given, which done() may move. Throws when the stream stops or takes no samples for
    // the stall limit.
    void waitUntil(const std::function<bool(Clock::time_point)>& done,
                   const Clock::time_point* deadline = nullptr);
    // Lets go of every sound the stream is done with, counting those silence split.
    void retireFinished();
    // retireFinished(), and puts `sound` into a free slot.
    int hold(SoundFile sound);
    SoundPlacement::Placement placeFirst(Clock::time_point call, std::int64_t frames);
    // Learns the delay of `sent` once the callback has started it; true the first time.
    bool learnStart(Sent& sent) const;

    ScheduledStream& m_stream;
    SoundPlacement m_placement;
    Clock::duration m_stallLimit;
    Counters& m_counters;
    std::array<std::optional<SoundFile>, FrameRenderer::kSlots> m_sounds;
    int m_playing = 0;
};

} // namespace sonmira::media
