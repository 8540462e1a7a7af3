// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/pulse/PulseConnection.h"
#include "media/schedule/FrameRenderer.h"
#include "media/schedule/StreamFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

struct pa_stream;

namespace sonmira::media::pulse {

// One playback stream in the sound server, from open to close, pinned to its sink: the
// server may not move it elsewhere. The server asks for samples as it needs them and gets
// them from a FrameRenderer: queued sounds at their frames, silence everywhere else, so the
// sink never suspends between sounds. The frames written so far are the stream's frame clock;
// the server says, from its own timing, when any of them is heard.
//
// Samples reach the server unchanged: the stream has the sounds' rate, channel count and a
// sample type that holds them exactly, and the program never sets a volume on it (none is
// passed as it connects; the server gives it the one it keeps for the program).
//
// All member functions are for the thread that plays. Throws OutputError.
class PulseStream {
public:
    using Clock = FrameRenderer::Clock;
    static constexpr int kSlots = FrameRenderer::kSlots;

    struct Settings {
        std::string sink; // empty: the server's default sink
        // What the server keeps buffered ahead of the sink: the first sound's wait after its
        // call. (Measured in bench-timing; see the header of PulsePlayer.)
        Clock::duration targetLatency = std::chrono::milliseconds(40);
        Clock::duration startLimit = std::chrono::seconds(5);
    };

    // Connects and opens the stream; returns once the server takes samples steadily.
    PulseStream(const StreamFormat& format, const Settings& settings);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    const StreamFormat& format() const { return m_format; }
    std::int64_t written() const { return m_renderer.rendered(); }
    // Largest request of the server so far, in frames.
    std::int64_t period() const { return m_renderer.largestBuffer(); }
    // Times the server said the stream ran dry.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // False once the stream or the connection failed (the server went away, the stream was
    // killed).
    bool alive() const;
    // Whether the server moved the stream to another sink anyway.
    bool moved() const { return m_moved.load(std::memory_order_relaxed); }

    // `sound` starts with the next frame the server asks for; it must stay alive and
    // unchanged until finished(slot) or the stream is gone.
    void queueNext(int slot, const SoundFile& sound) {
        m_renderer.queue(slot, sound.data(), sound.frames(), 0);
    }
    // `first` with the next frame the server asks for and `second` `gap` frames after its end,
    // handed over together: no request of the server can fall between the two and render past
    // the second's frame before it is queued, which would start it late.
    void queuePair(int firstSlot, const SoundFile& first, int secondSlot, const SoundFile& second,
                   std::int64_t gap) {
        m_renderer.queuePair(firstSlot, first.data(), first.frames(), secondSlot, second.data(),
                             second.frames(), gap);
    }
    std::int64_t firstFrame(int slot) const { return m_renderer.firstFrame(slot); }
    bool finished(int slot) const { return m_renderer.finished(slot); }
    bool split(int slot) const { return m_renderer.split(slot); }
    bool gapStretched(int slot) const { return m_renderer.gapStretched(slot); }

    // Blocks until `done()` is true, woken by the server's requests, its underflow and state
    // notices (and a watchdog); `done` runs with the loop locked. Throws OutputError when the
    // stream fails or the server asks for nothing for `stallLimit`.
    void waitUntil(const std::function<bool()>& done, Clock::duration stallLimit) const;

    // The moment frame 0 of the stream is heard, from a timing report the server gives now:
    // its read index at the moment it reported, less what the sink still holds (sink latency).
    // One such tie maps every frame of a trial, so the frames between two onsets are exact.
    Clock::time_point heardOrigin();

private:
    static constexpr int kTimingReports = 5;

    void write(pa_stream* stream, std::size_t bytes);
    // One timing report: how long its answer took, and the moment frame 0 is heard by it.
    std::pair<Clock::duration, Clock::time_point> timingReport();

    // Everything the loop's thread uses is made before the connection starts that thread.
    StreamFormat m_format;
    std::size_t m_frameBytes;
    FrameRenderer m_renderer;
    // Written by the loop's thread, read by the playing thread.
    std::atomic<std::uint64_t> m_underruns{0};
    std::atomic<bool> m_underflowPending{false};
    std::atomic<bool> m_moved{false};
    // The last timing report asked for, copied as it arrives (a timing update the stream
    // makes of its own may replace libpulse's copy before the playing thread reads it):
    // whether it arrived and holds an index, when on both clocks, and what it says. The
    // server's moment is on the system clock, in µs; 0 when its clock is not this machine's.
    std::atomic<bool> m_reportArrived{false};
    std::atomic<bool> m_reportValid{false};
    std::atomic<Clock::time_point> m_reportAt{};
    std::atomic<std::int64_t> m_reportSystemUs{0};
    std::atomic<std::int64_t> m_reportServerUs{0};
    std::atomic<std::int64_t> m_reportReadIndex{0};
    std::atomic<std::uint64_t> m_reportSinkUsec{0};

    PulseConnection m_connection;
    pa_stream* m_stream = nullptr;
};

} // namespace sonmira::media::pulse
