// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/PairScheduler.h"

#include "media/schedule/StallWatch.h"

#include <algorithm>

namespace sonmira::media {

namespace {

using Clock = PairScheduler::Clock;

// This is thrown by waitUntil() once the stream is no longer active.
const char* const kWentAway =
    "the sound output failed while playing (the device or sound server went away)";

Clock::time_point framesAfter(Clock::time_point moment, std::int64_t frames, int rate) {
    return moment + std::chrono::duration_cast<Clock::duration>(spanOf(frames, rate));
}

} // namespace

PairScheduler::PairScheduler(ScheduledStream& stream, SoundPlacement::Limits placement,
                             Clock::duration stallLimit, Counters& counters)
    : m_stream(stream), m_placement(stream.format().rate, placement), m_stallLimit(stallLimit),
      m_counters(counters) {}

void PairScheduler::waitUntil(const std::function<bool(Clock::time_point)>& done,
                              const Clock::time_point* deadline) {
    // Each wait gets its own stall watch, started at the wait's first moment.
    StallWatch stall(m_stream.renderer(), m_stallLimit, m_stream.now());
    for (;;) {
        Clock::time_point now = m_stream.now();
        // done() is checked before the stream's health, so a condition that is already met returns
        // even if the stream has just failed.
        if (done(now))
            return;
        stall.check(now);
        if (!m_stream.active())
            throw OutputError(kWentAway);
        // The wait wakes one tick after stalledAt(), so the next pass runs stall.check() past that
        // moment.
        Clock::time_point wake = stall.stalledAt() + Clock::duration(1);
        // Read afresh each time: done() may have moved it.
        if (deadline != nullptr)
            wake = std::min(wake, *deadline);
        // Woken by the callback: every change done() can see comes with one.
        m_stream.waitFor([&] { return done(m_stream.now()) || !m_stream.active(); }, wake);
    }
}

// Counts a split for each held sound whose slot has finished, then drops it. A held sound that is
// still queued or playing stays held, and an empty entry is skipped, so each split is counted
// once.
void PairScheduler::retireFinished() {
    const FrameRenderer& renderer = m_stream.renderer();
    for (int slot = 0; slot < FrameRenderer::kSlots; ++slot) {
        auto& held = m_sounds[static_cast<std::size_t>(slot)];
        if (!held || !renderer.finished(slot))
            continue;
        if (renderer.split(slot))
            ++m_counters.split;
        held.reset();
    }
}

// This retires finished sounds first, so their splits are counted before a reused slot's flags are
// cleared. The sound is moved into m_sounds, which keeps its samples alive while the renderer
// reads them.
int PairScheduler::hold(SoundFile sound) {
    FrameRenderer& renderer = m_stream.renderer();
    retireFinished();
    int slot = -1;
    // The loop blocks until some slot is Free or Done; the lambda stores which slot in `slot`.
    waitUntil([&](Clock::time_point) { return (slot = renderer.freeSlot()) >= 0; });
    m_sounds[static_cast<std::size_t>(slot)] = std::move(sound);
    return slot;
}

SoundPlacement::Placement PairScheduler::placeFirst(Clock::time_point call, std::int64_t frames) {
    const FrameRenderer& renderer = m_stream.renderer();
    // Placement gets the call's moment, the frame rendered at that moment, the frames rendered so
    // far and the largest request.
    const SoundPlacement::Placement placed = m_placement.place(
        call, frames, {renderer.framesAt(call), renderer.rendered(), m_stream.period()});
    if (placed.kind == SoundPlacement::Kind::Late)
        ++m_counters.late;
    if (placed.kind == SoundPlacement::Kind::Resynchronised)
        ++m_counters.resynchronised;
    return placed;
}

// Returns true only on the call where the delay first becomes known. Later calls return false, so
// whatever a caller does on true runs once per sound.
bool PairScheduler::learnStart(Sent& sent) const {
    if (sent.delay >= 0)
        return false;
    sent.delay = m_stream.renderer().startDelay(sent.slot);
    return sent.delay >= 0;
}

PairScheduler::Heard PairScheduler::playOne(SoundFile sound, Clock::time_point call) {
    m_playing = 0;
    FrameRenderer& renderer = m_stream.renderer();
    // Only underruns that happen during this sound are reported, as the difference from this
    // count.
    const std::uint64_t underrunsBefore = renderer.underruns();
    const int slot = hold(std::move(sound));
    const SoundFile& queued = *m_sounds[static_cast<std::size_t>(slot)];
    const SoundPlacement::Placement placed = placeFirst(call, queued.frames());
    renderer.queue(slot, queued.data(), queued.frames(), placed.first);
    Sent sent{slot, placed.first};

    Clock::time_point end = placed.end;
    bool countedLate = placed.kind == SoundPlacement::Kind::Late;
    // Passing `end` by address lets done() move it; waitUntil() rereads it on each pass, so the
    // wake follows the corrected end.
    waitUntil(
        [&](Clock::time_point now) {
            // Lateness is counted once per sound, whether placement or the callback found it late.
            if (learnStart(sent) && sent.delay > 0) {
                end = m_placement.delayLast(sent.delay);
                if (!countedLate)
                    ++m_counters.late;
                countedLate = true;
            }
            return now >= end;
        },
        &end);
    // Decided long before, unless the callback was held up past the sound's whole length.
    waitUntil([&](Clock::time_point) { return renderer.firstFrame(slot) >= 0; });
    ++m_counters.sounds;
    const int rate = m_stream.format().rate;
    const std::int64_t first = renderer.firstFrame(slot);
    Heard heard;
    heard.rate = rate;
    // The end is derived from the start by frames, so their distance is exactly the sound's
    // length.
    heard.start = m_stream.heardAt(first);
    heard.end = framesAfter(heard.start, queued.frames(), rate);
    // If placement already found the sound late, its count is used; otherwise it is the frames
    // between the asked and actual first frame. For example, asked for 1000 and started at 1000
    // gives 0.
    heard.lateFrames =
        placed.kind == SoundPlacement::Kind::Late ? placed.late : first - placed.first;
    heard.late = heard.lateFrames > 0;
    heard.split = renderer.split(slot);
    heard.underruns = renderer.underruns() - underrunsBefore;
    return heard;
}

PairTiming PairScheduler::playPair(SoundFile first, std::uint32_t isiMs, SoundFile second,
                                   Clock::time_point call) {
    // underrunsBefore makes the reported underruns only those that happen during this pair.
    m_playing = 0;
    FrameRenderer& renderer = m_stream.renderer();
    const std::uint64_t underrunsBefore = renderer.underruns();
    const int rate = m_stream.format().rate;

    const int firstSlot = hold(std::move(first));
    const SoundFile& firstQueued = *m_sounds[static_cast<std::size_t>(firstSlot)];
    const SoundPlacement::Placement firstPlaced = placeFirst(call, firstQueued.frames());
    renderer.queue(firstSlot, firstQueued.data(), firstQueued.frames(), firstPlaced.first);

    // Tied to the first's end inside the callback: however late the first starts, the second
    // follows it by exactly the pause.
    const std::int64_t gap = framesIn(std::chrono::milliseconds(isiMs), rate);
    // The first sound is already queued when this runs, so waiting here for a free slot does not
    // hold back its start.
    const int secondSlot = hold(std::move(second));
    const SoundFile& secondQueued = *m_sounds[static_cast<std::size_t>(secondSlot)];
    // This is the second sound's intended first frame, which the renderer keeps for startDelay()
    // and lateness.
    const SoundPlacement::Placement secondPlaced =
        m_placement.placeAfterLast(secondQueued.frames(), gap);
    renderer.queueAfterPrevious(secondSlot, secondQueued.data(), secondQueued.frames(), gap,
                                secondPlaced.first);
    ++m_counters.paused;

    Sent firstSent{firstSlot, firstPlaced.first};
    Sent secondSent{secondSlot, secondPlaced.first};
    bool firstCountedLate = firstPlaced.kind == SoundPlacement::Kind::Late;
    // The first's delay moves firstEnd by that many frames, and delayLast() re-derives the pair's
    // end from the second's delay.
    Clock::time_point firstEnd = firstPlaced.end;
    Clock::time_point end = secondPlaced.end;
    waitUntil(
        [&](Clock::time_point now) {
            if (learnStart(firstSent) && firstSent.delay > 0) {
                firstEnd = framesAfter(firstEnd, firstSent.delay, rate);
                if (!firstCountedLate)
                    ++m_counters.late;
                firstCountedLate = true;
            }
            // The callback starts the first before the second: the second's delay is the
            // first's, and late only by what it adds.
            if (learnStart(secondSent)) {
                if (secondSent.delay > 0)
                    end = m_placement.delayLast(secondSent.delay);
                // For example, if the first is 200 frames late and the second 200, the second is
                // not counted again; at 260 it is.
                if (secondSent.delay > std::max<std::int64_t>(firstSent.delay, 0))
                    ++m_counters.late;
            }
            if (now >= firstEnd)
                m_playing = 1;
            return now >= end;
        },
        &end);
    // When the second's first frame is decided, the first's is too, since the callback starts them
    // in queue order.
    waitUntil([&](Clock::time_point) { return renderer.firstFrame(secondSlot) >= 0; });
    m_playing = 1;
    m_counters.sounds += 2;

    const std::int64_t firstAt = renderer.firstFrame(firstSlot);
    const std::int64_t secondAt = renderer.firstFrame(secondSlot);
    PairTiming timing;
    timing.rate = rate;
    // One tie for both onsets: the time between them is then the frames between them.
    timing.firstOnset = m_stream.heardAt(firstAt);
    // The second onset comes from the first's heard moment plus the frames between them, not from
    // a second heardAt() call, which could be tied differently.
    timing.secondOnset = framesAfter(timing.firstOnset, secondAt - firstAt, rate);
    timing.secondEnd =
        framesAfter(timing.firstOnset, secondAt + secondQueued.frames() - firstAt, rate);
    // For example, a first sound at 1000 with 4800 frames and a second at 8200 gives 8200 - 5800 =
    // 2400.
    timing.gapFrames = secondAt - (firstAt + firstQueued.frames());
    timing.isiFrames = gap;
    timing.firstLateFrames = firstPlaced.kind == SoundPlacement::Kind::Late
                                 ? firstPlaced.late
                                 : std::max<std::int64_t>(firstAt - firstPlaced.first, 0);
    // The second's own delay less the one it inherits from the first. For example, if both are 200
    // frames late, the result is 0.
    timing.secondLateFrames =
        std::max<std::int64_t>((secondAt - secondPlaced.first) - (firstAt - firstPlaced.first), 0);
    // The pair counts as late if the second started after its intended frame at all, even when the
    // first's delay caused it.
    timing.late = timing.firstLateFrames > 0 || secondAt > secondPlaced.first;
    timing.firstSplit = renderer.split(firstSlot);
    timing.secondSplit = renderer.split(secondSlot);
    timing.gapStretched = renderer.gapStretched(secondSlot);
    timing.underruns = renderer.underruns() - underrunsBefore;
    // Its first frame is out by now: the gap before it is what it will be heard as.
    m_counters.gapsStretched += timing.gapStretched ? 1U : 0U;
    return timing;
}

// This waits until every held sound has finished, then releases them.
void PairScheduler::drain() {
    const FrameRenderer& renderer = m_stream.renderer();
    waitUntil([&](Clock::time_point) {
        for (int slot = 0; slot < FrameRenderer::kSlots; ++slot)
            if (m_sounds[static_cast<std::size_t>(slot)] && !renderer.finished(slot))
                return false;
        return true;
    });
    retireFinished();
    // Rendering must then get latencyFrames() plus one period() past the frames rendered so far
    // before drain() returns.
    const std::int64_t heard = renderer.rendered() + m_stream.latencyFrames() + m_stream.period();
    waitUntil([&](Clock::time_point) { return renderer.rendered() >= heard; });
}

} // namespace sonmira::media
