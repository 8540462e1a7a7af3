// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/system/SoundFile.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

struct PaStreamCallbackTimeInfo;

namespace sonmira::media {

// Sound output failed or is not available; the message is the reason only, without a file.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StreamFormat {
    int rate = 0;
    int channels = 0;
    SampleFormat sampleFormat = SampleFormat::Int16;
    bool operator==(const StreamFormat&) const = default;
};

std::string describe(const StreamFormat& format);

// One PortAudio output stream on the default device, running in callback mode from open to
// close. It renders queued sounds at the frames they were queued for and silence everywhere
// else, and counts the frames it renders: that count is the sample clock sounds are placed on.
//
// Samples reach the device unchanged: the stream has the sounds' own rate, channel count and
// sample type, with clipping and dithering off. The callback only copies samples or writes
// zeros; it shares nothing with the calling thread but atomics and slots handed over through
// them. All member functions are for one thread (the one that plays); PortAudio must be
// initialised for the stream's whole life. Throws OutputError.
class OutputStream {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSlots = 4;

    // Opens and starts the stream; returns once the callback runs steadily.
    OutputStream(const StreamFormat& format, double suggestedLatency, Clock::duration startLimit);
    // Stops at once: whatever has not been rendered yet is not heard.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const StreamFormat& format() const { return m_format; }
    // Largest callback buffer while starting, in frames.
    std::int64_t period() const { return m_period; }
    std::int64_t latencyFrames() const { return m_latencyFrames; }

    // Frames rendered so far.
    std::int64_t rendered() const { return m_rendered.load(std::memory_order_acquire); }
    // The frame the stream renders at `moment`, from the earliest callbacks relative to the
    // frames they rendered (the callback thread is woken late, never early).
    std::int64_t framesAt(Clock::time_point moment) const;
    // False once PortAudio has stopped the stream by itself (a device error).
    bool active() const;
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }

    // A slot free for the next sound, or -1 while all are still in use.
    int freeSlot() const;
    // Starts `sound` at frame `first`, or as soon after it as the frames already rendered and
    // the sounds queued before it allow. `sound` must stay alive and unchanged until
    // finished(slot) or the stream is gone.
    void queue(int slot, const SoundFile& sound, std::int64_t first);
    // Frames the callback had to start the sound in `slot` later than asked; -1 while it has
    // not yet decided.
    std::int64_t startDelay(int slot) const;
    bool finished(int slot) const;

private:
    enum State : int { Free, Queued, Playing, Done };

    struct Slot {
        std::atomic<int> state{Free};
        // Written by the playing thread before the release of `Queued`.
        std::uint64_t sequence = 0;
        const unsigned char* data = nullptr;
        std::int64_t frames = 0;
        std::int64_t requestedFirst = 0;
        // Written by the callback before the release of `Playing`.
        std::int64_t first = 0;
    };

    static int callback(const void* input, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                        void* self);
    void render(unsigned char* output, std::int64_t count, bool underflow);
    void startQueued(std::int64_t start);

    static constexpr int kClockEntries = 128;

    StreamFormat m_format;
    std::size_t m_bytesPerFrame;
    void* m_stream = nullptr;
    Clock::time_point m_opened;
    std::int64_t m_period = 0;
    std::int64_t m_latencyFrames = 0;
    std::uint64_t m_queuedSequence = 0;
    std::array<Slot, kSlots> m_slots;

    // Callback side.
    std::uint64_t m_nextSequence = 0;
    std::int64_t m_busyUntil = 0;
    std::atomic<std::int64_t> m_rendered{0};
    std::atomic<std::int64_t> m_largestBuffer{0};
    std::atomic<std::uint64_t> m_callbacks{0};
    std::atomic<std::uint64_t> m_underruns{0};
    // Callback start time minus the time its first frame takes at the rate, in ns since open.
    std::array<std::atomic<std::int64_t>, kClockEntries> m_clockOffsets{};
};

} // namespace sonmira::media
