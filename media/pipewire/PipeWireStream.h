// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/pipewire/PipeWireConnection.h"
#include "media/schedule/FrameRenderer.h"
#include "media/schedule/StreamFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct pw_stream;

namespace sonmira::media::pipewire {

// One playback stream of PipeWire's own, from open to close, on the sink it was opened for:
// the session manager is asked not to move it, and a stream it moves anyway is marked moved.
// The graph asks for a buffer every cycle, on its real-time thread, and gets it from a
// FrameRenderer: queued sounds at their frames, silence everywhere else, so the sink never
// suspends between sounds. The frames written so far are the stream's frame clock; the
// graph's clock says, every cycle, when the next of them is heard.
//
// Samples reach the graph unchanged: the stream has the sounds' rate, channel count and a
// sample type that holds them exactly, and the program never sets a volume on it (no volume
// property, no control; the server gives it the one it keeps for the program).
//
// All member functions are for the thread that plays. Throws OutputError.
class PipeWireStream {
public:
    using Clock = FrameRenderer::Clock;
    static constexpr int kSlots = FrameRenderer::kSlots;

    struct Settings {
        std::string sink; // node name; empty: the session manager's default sink
        // The graph quantum the stream asks for, in frames at the stream's rate: the first
        // sound waits at most one quantum for its cycle. (Measured in bench-timing; see the
        // header of PipeWirePlayer.)
        int latencyFrames = 1024;
        Clock::duration startLimit = std::chrono::seconds(5);
    };

    // Connects and opens the stream; returns once the graph takes buffers steadily and the
    // stream is linked to its sink.
    PipeWireStream(const StreamFormat& format, const Settings& settings);
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    const StreamFormat& format() const { return m_format; }
    std::int64_t written() const { return m_renderer.rendered(); }
    // Cycles the graph went through without a buffer of this stream: the sink played
    // silence the stream did not write.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // False once the stream or the connection failed (the daemon went away, the stream was
    // destroyed or unlinked).
    bool alive() const;
    // Whether the session manager linked the stream to another sink than its own anyway.
    bool moved() const;

    // `sound` starts with the next frame the graph asks for; it must stay alive and unchanged
    // until finished(slot) or the stream is gone.
    void queueNext(int slot, const SoundFile& sound) {
        m_renderer.queue(slot, sound.data(), sound.frames(), 0);
    }
    // `first` with the next frame the graph asks for and `second` `gap` frames after its end,
    // handed over together: no cycle can fall between the two and render past the second's
    // frame before it is queued, which would start it late.
    void queuePair(int firstSlot, const SoundFile& first, int secondSlot, const SoundFile& second,
                   std::int64_t gap) {
        m_renderer.queuePair(firstSlot, first.data(), first.frames(), secondSlot, second.data(),
                             second.frames(), gap);
    }
    std::int64_t firstFrame(int slot) const { return m_renderer.firstFrame(slot); }
    bool finished(int slot) const { return m_renderer.finished(slot); }
    bool split(int slot) const { return m_renderer.split(slot); }
    bool gapStretched(int slot) const { return m_renderer.gapStretched(slot); }

    // Blocks until `done()` is true, woken after every cycle and by the stream's state
    // changes. Throws OutputError when the stream fails or the graph asks for nothing for
    // `stallLimit`.
    void waitUntil(const std::function<bool()>& done, Clock::duration stallLimit) const;

    // The moment frame 0 of the stream is heard, from the graph's clock at the last cycle:
    // the cycle's start on the monotonic clock, plus the delay to the device and what the
    // stream still held, less the frames written before. One such tie maps every frame of a
    // trial, so the frames between two onsets are exact.
    Clock::time_point heardOrigin() const;

private:
    struct Hooks;

    // On the real-time thread, once per cycle.
    void process();
    // Throws OutputError once the stream or the connection failed; with the loop locked.
    void failIfBroken() const;
    // Destroys the stream and the registry's proxy.
    void release();

    // Everything the real-time thread uses is made before the stream connects.
    StreamFormat m_format;
    std::size_t m_frameBytes;
    std::string m_sink;
    FrameRenderer m_renderer;
    // Written by the real-time thread, read by the playing thread.
    std::atomic<std::uint64_t> m_underruns{0};
    // Frame 0's moment on the monotonic clock, ns since its epoch; 0 before the first cycle.
    std::atomic<std::int64_t> m_origin{0};
    // The stream's buffers, as the loop's thread adds and removes them.
    std::atomic<std::int64_t> m_buffers{0};
    // Real-time thread only: the frames of the buffer written last.
    std::int64_t m_lastFrames = 0;

    // Written on the loop's thread with the loop locked: the stream's state and its links.
    std::string m_failure;
    bool m_streaming = false;
    std::map<std::uint32_t, std::string> m_nodeNames;
    std::map<std::uint32_t, std::uint32_t> m_linkTargets; // link id -> input node, ours only
    std::string m_linkedTo;                               // the sink it was first linked to
    bool m_moved = false;

    PipeWireConnection m_connection;
    std::unique_ptr<Hooks> m_hooks;
    pw_stream* m_stream = nullptr;
    std::uint32_t m_node = 0xffffffffU;
};

} // namespace sonmira::media::pipewire
