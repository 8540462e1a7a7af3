// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sonmira::media {

// The hand-over between the thread that plays and an output's callback: sounds queued in a
// few slots are rendered at the frames they were queued for, silence everywhere else, and the
// frames rendered are counted: that count is the sample clock sounds are placed on. Each
// callback also ties its first frame to the moment it ran, so that the playing thread can tell
// which frame the output renders at any moment.
//
// The callback side (render) only copies samples or writes zeros: no allocation, no locks. It
// shares nothing with the playing thread but atomics and slots handed over through them. The
// other member functions are for one thread, the one that plays.
class FrameRenderer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSlots = 4;

    FrameRenderer(int rate, std::size_t bytesPerFrame);

    // Frames rendered so far.
    std::int64_t rendered() const { return m_rendered.load(std::memory_order_acquire); }
    // Callbacks so far.
    std::uint64_t callbacks() const { return m_callbacks.load(std::memory_order_acquire); }
    // Largest callback buffer so far, in frames.
    std::int64_t largestBuffer() const { return m_largestBuffer.load(std::memory_order_relaxed); }
    // Callbacks told that the device had run dry before them.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // The frame rendered at `moment`, from the earliest callbacks relative to the frames they
    // rendered (the callback thread is woken late, never early).
    std::int64_t framesAt(Clock::time_point moment) const;
    // The moment the output renders `frame`, on the same tie as framesAt(): its inverse, once a
    // callback has run. Two
    // frames mapped in one call of a thread can still be tied differently when a callback ran
    // in between; moments that must keep their distance take one and add frames to it.
    Clock::time_point timeOf(std::int64_t frame) const;

    // A slot free for the next sound, or -1 while all are still in use.
    int freeSlot() const;
    // Starts the `frames` frames at `samples` at frame `first`, or as soon after it as the
    // frames already rendered and the sounds queued before it allow. The samples must stay
    // alive and unchanged until finished(slot) or the renderer is gone.
    void queue(int slot, const void* samples, std::int64_t frames, std::int64_t first);
    // Starts the sound in `slot` exactly `gap` frames after the end of the sound queued just
    // before it, wherever that one starts: a pair's gap then holds even when the first sound
    // had to start late. `first` is where it is meant to start, for startDelay().
    void queueAfterPrevious(int slot, const void* samples, std::int64_t frames, std::int64_t gap,
                            std::int64_t first);
    // Queues `firstFrames` at `firstSamples` from the next frame rendered and the second sound
    // `gap` frames after its end, both at once: no callback can fall between the two and
    // render past the second's frame before it is queued, which would start it late.
    void queuePair(int firstSlot, const void* firstSamples, std::int64_t firstFrames,
                   int secondSlot, const void* secondSamples, std::int64_t secondFrames,
                   std::int64_t gap);
    // Frames the callback had to start the sound in `slot` later than asked; -1 while it has
    // not yet decided.
    std::int64_t startDelay(int slot) const;
    // The frame the callback started the sound in `slot` on; -1 while it has not yet decided.
    std::int64_t firstFrame(int slot) const;
    bool finished(int slot) const;
    // Whether the device ran dry after the sound in `slot` began and before it ended: the
    // silence was inserted inside the sound.
    bool split(int slot) const;
    // Whether the device ran dry while the sound in `slot`, tied to the end of the one before
    // it, waited for its first frame: the silence went into the gap between the two.
    bool gapStretched(int slot) const;

    // The callback: fills the next `count` frames into `output`, at `now`; `underflow` when
    // the device ran dry before this call.
    void render(unsigned char* output, std::int64_t count, bool underflow, Clock::time_point now);

private:
    enum State : int { Free, Queued, Playing, Done };

    struct Slot {
        std::atomic<int> state{Free};
        // Written by the playing thread before the release of `Queued`.
        std::uint64_t sequence = 0;
        const unsigned char* data = nullptr;
        std::int64_t frames = 0;
        std::int64_t requestedFirst = 0;
        std::int64_t gapAfterPrevious = -1; // -1: placed at requestedFirst
        // Written by the callback before the release of `Playing`.
        std::int64_t first = 0;
        // Set by the callback, cleared by the playing thread before the release of `Queued`.
        std::atomic<bool> split{false};
        std::atomic<bool> gapStretched{false};
    };

    // Fills in `slot` for the playing thread, all but its release as Queued.
    void fill(Slot& slot, const void* samples, std::int64_t frames, std::int64_t first,
              std::int64_t gap);
    void startQueued(std::int64_t start);
    // The earliest callbacks' moment minus the time of their first frame, since the epoch.
    std::chrono::nanoseconds earliestOffset() const;

    static constexpr int kClockEntries = 128;

    int m_rate;
    std::size_t m_bytesPerFrame;
    // The moments the callback measures are kept relative to this one.
    Clock::time_point m_epoch;
    std::uint64_t m_queuedSequence = 0;
    std::array<Slot, kSlots> m_slots;

    // Callback side.
    std::uint64_t m_nextSequence = 0;
    std::int64_t m_busyUntil = 0;
    std::atomic<std::int64_t> m_rendered{0};
    std::atomic<std::int64_t> m_largestBuffer{0};
    std::atomic<std::uint64_t> m_callbacks{0};
    std::atomic<std::uint64_t> m_underruns{0};
    // Callback moment minus the time its first frame takes at the rate, in ns since the epoch.
    std::array<std::atomic<std::int64_t>, kClockEntries> m_clockOffsets{};
};

} // namespace sonmira::media
