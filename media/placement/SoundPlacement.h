// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace sonmira::media {

// Frames in a span of time at `rate`, rounded to the nearest frame; and back.
std::int64_t framesIn(std::chrono::nanoseconds span, int rate);
std::chrono::nanoseconds spanOf(std::int64_t frames, int rate);

// Decides on which frame of an output stream each sound starts, so that the silence between
// two sounds is exactly the pause the caller took between them, to the frame.
//
// Frames are tied to moments of the monotonic clock. A sound placed afresh starts a margin
// ahead of the frame the stream renders at the moment of the call, and that frame is tied to
// the call. The call returns at the moment tied to the sound's last frame; the next call is
// placed after that last frame by the time from that moment to the call. Every sound thus
// starts the same latency after its call, whatever the output latency, and the gap in the
// output is the caller's pause; a return that came late (the thread was held up) does not
// move the next sound against its call, it lengthens that gap by what the caller really
// waited.
//
// When to start afresh instead: after a pause longer than `idleAfter` (nothing then depends
// on the previous sound); when the chained frame has already been rendered (late); and, at a
// pause of `resyncAfter` or more, when the stream has drifted from the monotonic clock by more
// than `maxDrift` since the tie was made. Drift comes from a device crystal that runs up to
// ~100 ppm off, and in steps from an underrun upstream that inserted silence; left alone it
// would keep growing the latency, or eat up the margin and make sounds late. Pauses shorter
// than `resyncAfter` (an Isi, as a rule) are therefore exact; longer ones (the answer wait
// before a trial, as a rule) are exact unless the tie is renewed at them, which moves that
// one sound by the drift. Only a drift beyond `maxLag` (underruns that inserted that much
// silence: the output is broken already) renews the tie at any pause, so that the latency
// and the returns never fall far behind what is heard. It is well above the 50-75 ms steps a
// sound server's buffer makes when the server grows its latency: renewing the tie inside a
// pair for such a step would move the second sound by all of it.
//
// A pause taken right after a sound, with nothing else in between (the Isi inside a pair), is
// kept on the stream's frames instead: the next sound starts exactly the pause's nominal
// length after the last one's end, whenever the call comes, as long as that frame has not
// been rendered yet; the thread may thus be held up by up to about `preparation` (less the
// decoding) anywhere between the two sounds. Such a sound is never placed afresh for drift: a
// second sound does not move. A sound whose frame was rendered already is late, and starts on
// the first frame it still can.
//
// Pure arithmetic: knows nothing of the stream but the numbers passed in; one thread.
class SoundPlacement {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration idleAfter = std::chrono::seconds(60);
        Clock::duration resyncAfter = std::chrono::seconds(1);
        Clock::duration maxDrift = std::chrono::milliseconds(2);
        Clock::duration maxLag = std::chrono::milliseconds(200);
        // Time allowed between the call and the moment the sound reaches the stream
        // (decoding the file), on top of the two callback periods of the margin; less that,
        // how long the thread may be held up between a pair's two sounds. Also the slack for a
        // sound server that takes a larger block than a period at once. With two busy
        // processes on a 2-core machine no sound was late at 20 or 30 ms; with builds running
        // besides, the thread was held up past 20 ms for about 1 pair in 60, past 30 ms for
        // about 1 sound in 100.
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

    // The call that played the last sound returned to its caller at `moment`. Only a sound
    // whose return is known is chained to.
    void returned(Clock::time_point moment);

    // The caller begins a pause of `nominal`. Right after a sound's return it fixes the next
    // sound's first frame at that much after the last one's end; any other pause (one after
    // another, or after interrupted()) leaves the next sound to the ordinary placement.
    void pauseBegins(Clock::duration nominal);

    // The caller did something other than pause between two sounds (handled window input).
    void interrupted();

    // The stream started the last sound `frames` later than placed; returns its new end.
    Clock::time_point delayLast(std::int64_t frames);

private:
    Clock::time_point timeOf(std::int64_t frame) const;

    int m_rate;
    Limits m_limits;
    bool m_chained = false;
    bool m_returnKnown = false;
    // Set by a return and cleared by anything but the first pause after it.
    bool m_rightAfterSound = false;
    bool m_pauseFixed = false;
    std::int64_t m_pauseFrames = 0;
    Clock::time_point m_lastReturn;
    std::int64_t m_anchorFrame = 0;
    Clock::time_point m_anchorTime;
    std::int64_t m_lastEnd = 0;
};

} // namespace sonmira::media
