// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/FrameRenderer.h"

#include "media/placement/SoundPlacement.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sonmira::media {

FrameRenderer::FrameRenderer(int rate, std::size_t bytesPerFrame)
    : m_rate(rate), m_bytesPerFrame(bytesPerFrame), m_epoch(Clock::now()) {}

std::chrono::nanoseconds FrameRenderer::earliestOffset() const {
    // Only entries written so far take part, since unwritten entries are still zero and would pull
    // the minimum down; past 128 callbacks the ring holds the latest 128.
    const auto entries = std::min<std::uint64_t>(callbacks(), kClockEntries);
    // The smallest offset belongs to the callback that was woken least late. For example, with
    // offsets of 2.1 ms and 1.4 ms, 1.4 ms is kept.
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (std::uint64_t i = 0; i < entries; ++i)
        earliest = std::min(earliest, m_clockOffsets[i].load(std::memory_order_relaxed));
    return std::chrono::nanoseconds(earliest);
}

std::int64_t FrameRenderer::framesAt(Clock::time_point moment) const {
    // For example, at 48000 Hz, a moment 1 s after the epoch with an earliest offset of 10 ms maps
    // to the frames in 990 ms, which is 47520.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment - m_epoch);
    return framesIn(sinceEpoch - earliestOffset(), m_rate);
}

FrameRenderer::Clock::time_point FrameRenderer::timeOf(std::int64_t frame) const {
    // The inverse of framesAt(): frame time at the rate plus the same earliest offset, so both map
    // on one tie.
    return m_epoch +
           std::chrono::duration_cast<Clock::duration>(earliestOffset() + spanOf(frame, m_rate));
}

// Done slots count as free as well as Free ones. The lowest index is taken first, and queue()
// overwrites whatever the slot held.
int FrameRenderer::freeSlot() const {
    for (int i = 0; i < kSlots; ++i) {
        const int state =
            m_slots[static_cast<std::size_t>(i)].state.load(std::memory_order_acquire);
        if (state == Free || state == Done)
            return i;
    }
    return -1;
}

void FrameRenderer::fill(Slot& target, const void* samples, std::int64_t frames, std::int64_t first,
                         std::int64_t gap) {
    // The sequence number, not the slot index, fixes the order in which startQueued() starts
    // sounds.
    target.sequence = m_queuedSequence++;
    target.data = static_cast<const unsigned char*>(samples);
    target.frames = frames;
    target.requestedFirst = first;
    target.gapAfterPrevious = gap;
    // The flags are cleared before the Queued release, so flags left from the slot's previous
    // sound are never read for the new one.
    target.split.store(false, std::memory_order_relaxed);
    target.gapStretched.store(false, std::memory_order_relaxed);
}

void FrameRenderer::queue(int slot, const void* samples, std::int64_t frames, std::int64_t first) {
    Slot& target = m_slots[static_cast<std::size_t>(slot)];
    // A gap of -1 places the sound at `first` instead of after the sound before it.
    fill(target, samples, frames, first, -1);
    // The release publishes everything fill() wrote to the callback's acquire load of the state.
    target.state.store(Queued, std::memory_order_release);
}

void FrameRenderer::queueAfterPrevious(int slot, const void* samples, std::int64_t frames,
                                       std::int64_t gap, std::int64_t first) {
    Slot& target = m_slots[static_cast<std::size_t>(slot)];
    // Here `first` is only kept for startDelay(); the callback places the sound at the end of the
    // previous one plus `gap`.
    fill(target, samples, frames, first, gap);
    target.state.store(Queued, std::memory_order_release);
}

void FrameRenderer::queuePair(int firstSlot, const void* firstSamples, std::int64_t firstFrames,
                              int secondSlot, const void* secondSamples, std::int64_t secondFrames,
                              std::int64_t gap) {
    Slot& first = m_slots[static_cast<std::size_t>(firstSlot)];
    Slot& second = m_slots[static_cast<std::size_t>(secondSlot)];
    // Both ask for frame 0, so the first starts at the next frame rendered, because startQueued()
    // never places a sound before `start`.
    fill(first, firstSamples, firstFrames, 0, -1);
    fill(second, secondSamples, secondFrames, 0, gap);
    // The callback starts sounds in the order they were queued only, so the second, released
    // first, waits for the first; a callback that sees the first released sees the second too.
    second.state.store(Queued, std::memory_order_release);
    first.state.store(Queued, std::memory_order_release);
}

std::int64_t FrameRenderer::startDelay(int slot) const {
    const Slot& target = m_slots[static_cast<std::size_t>(slot)];
    // This relies on the state order Free < Queued < Playing < Done: `first` is set from Playing
    // on, and it stays readable once Done.
    if (target.state.load(std::memory_order_acquire) < Playing)
        return -1;
    // For example, asked for frame 1000 and started at 1200 gives 200.
    return target.first - target.requestedFirst;
}

std::int64_t FrameRenderer::firstFrame(int slot) const {
    const Slot& target = m_slots[static_cast<std::size_t>(slot)];
    if (target.state.load(std::memory_order_acquire) < Playing)
        return -1;
    return target.first;
}

bool FrameRenderer::split(int slot) const {
    return m_slots[static_cast<std::size_t>(slot)].split.load(std::memory_order_relaxed);
}

bool FrameRenderer::gapStretched(int slot) const {
    return m_slots[static_cast<std::size_t>(slot)].gapStretched.load(std::memory_order_relaxed);
}

bool FrameRenderer::finished(int slot) const {
    return m_slots[static_cast<std::size_t>(slot)].state.load(std::memory_order_acquire) == Done;
}

// Runs on the output's callback thread: no allocation, no locks, no logging.
void FrameRenderer::render(unsigned char* output, std::int64_t count, bool underflow,
                           Clock::time_point now) {
    // Relaxed loads are enough because only this thread writes m_rendered and m_callbacks.
    const std::int64_t start = m_rendered.load(std::memory_order_relaxed);
    const std::uint64_t callbackNumber = m_callbacks.load(std::memory_order_relaxed);
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_epoch);
    // For example, at 48000 Hz a callback for frame 48000 that runs 1.005 s after the epoch stores
    // 5 ms. The ring slot is the callback number modulo 128.
    m_clockOffsets[callbackNumber % kClockEntries].store(
        (sinceEpoch - spanOf(start, m_rate)).count(), std::memory_order_relaxed);
    if (underflow)
        m_underruns.fetch_add(1, std::memory_order_relaxed);
    // A plain load then store works as a maximum because only this thread writes the value.
    if (count > m_largestBuffer.load(std::memory_order_relaxed))
        m_largestBuffer.store(count, std::memory_order_relaxed);

    // First frames are fixed before copying, so a sound placed at `start` is copied in this same
    // buffer.
    startQueued(start);
    const std::int64_t end = start + count;
    std::memset(output, 0, static_cast<std::size_t>(count) * m_bytesPerFrame);
    for (Slot& slot : m_slots) {
        if (slot.state.load(std::memory_order_acquire) != Playing)
            continue;
        if (underflow && slot.first < start)
            slot.split.store(true, std::memory_order_relaxed);
        // The sound before it had ended and this one had not begun: the silence went into
        // the gap between them.
        if (underflow && slot.gapAfterPrevious >= 0 && slot.first >= start &&
            slot.first - slot.gapAfterPrevious <= start)
            slot.gapStretched.store(true, std::memory_order_relaxed);
        // For example, a 300-frame sound at frame 1000, in a buffer for frames 1200 to 1399,
        // copies its frames 200 to 299 to the buffer's start; because 1300 is not above 1400, it
        // is marked Done.
        const std::int64_t from = std::max(slot.first, start);
        const std::int64_t to = std::min(slot.first + slot.frames, end);
        if (from < to)
            std::memcpy(output + static_cast<std::size_t>(from - start) * m_bytesPerFrame,
                        slot.data + static_cast<std::size_t>(from - slot.first) * m_bytesPerFrame,
                        static_cast<std::size_t>(to - from) * m_bytesPerFrame);
        // Done is released only after the sound's last frame is copied, so the playing thread may
        // drop its samples once it sees Done.
        if (slot.first + slot.frames <= end)
            slot.state.store(Done, std::memory_order_release);
    }
    // m_callbacks is released after this callback's offset entry is stored, so earliestOffset(),
    // which reads callbacks() with acquire, only reads entries that are already written.
    m_rendered.store(end, std::memory_order_release);
    m_callbacks.store(callbackNumber + 1, std::memory_order_release);
}

// Fixes the first frame of every newly queued sound, in the order they were queued: never
// before frames already rendered (which would lose its head) nor inside the sound before it.
void FrameRenderer::startQueued(std::int64_t start) {
    // The passes repeat until none starts a sound, because the next in sequence may sit in a lower
    // slot than the one just started. A next sound not yet released as Queued holds back every
    // later one, which is what queuePair() relies on.
    for (bool found = true; found;) {
        found = false;
        for (Slot& slot : m_slots) {
            if (slot.state.load(std::memory_order_acquire) != Queued ||
                slot.sequence != m_nextSequence)
                continue;
            // For example, if the previous sound is busy until 5000 and the gap is 2400, wanted is
            // 7400; if this buffer starts at 8000, the sound starts at 8000.
            const std::int64_t wanted = slot.gapAfterPrevious >= 0
                                            ? m_busyUntil + slot.gapAfterPrevious
                                            : slot.requestedFirst;
            slot.first = std::max({wanted, start, m_busyUntil});
            m_busyUntil = slot.first + slot.frames;
            ++m_nextSequence;
            slot.state.store(Playing, std::memory_order_release);
            found = true;
        }
    }
}

} // namespace sonmira::media
