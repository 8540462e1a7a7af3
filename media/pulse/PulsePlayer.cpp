// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pulse/PulsePlayer.h"

#include "media/decoder/SoundFile.h"
#include "media/decoder/StreamNeeds.h"
#include "media/pause/SleepPause.h"
#include "media/placement/SoundPlacement.h"

namespace sonmira::media::pulse {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point framesAfter(Clock::time_point moment, std::int64_t frames, int rate) {
    return moment + std::chrono::duration_cast<Clock::duration>(spanOf(frames, rate));
}

} // namespace

// Where a sound played alone was heard on the monotonic clock.
struct PulsePlayer::Heard {
    Clock::time_point start;
    Clock::time_point end;
    int rate = 0;
    std::uint64_t underruns = 0;
};

PulsePlayer::PulsePlayer() : PulsePlayer(Options{}) {}

PulsePlayer::PulsePlayer(Options options) : m_options(std::move(options)) {}

PulsePlayer::~PulsePlayer() {
    closeStream();
}

void PulsePlayer::closeStream() {
    if (!m_stream)
        return;
    try {
        writeOut();
        playOutUntil(m_stream->heardOrigin() + std::chrono::duration_cast<Clock::duration>(spanOf(
                                                   m_stream->written(), m_stream->format().rate)));
    } catch (const OutputError&) {
        // Gone already; nothing more can be heard.
    }
    m_counters.underruns += m_stream->underruns();
    m_stream.reset();
    for (auto& held : m_held)
        held.reset();
}

void PulsePlayer::fail(const std::string& name, const std::exception& error) {
    if (m_stream)
        m_counters.underruns += m_stream->underruns();
    m_stream.reset();
    for (auto& held : m_held)
        held.reset();
    throw PlayError(name, error.what());
}

void PulsePlayer::playTo(const std::string& sink) {
    if (sink == m_options.sink)
        return;
    closeStream();
    m_options.sink = sink;
}

PulseStream& PulsePlayer::streamFor(std::initializer_list<StreamNeeds> sounds) {
    const StreamNeeds& some = *sounds.begin();
    if (m_stream) {
        const StreamFormat& open = m_stream->format();
        bool fits = open.rate == some.rate && open.channels == some.channels;
        for (const StreamNeeds& sound : sounds)
            fits = fits && carries(open.sampleFormat, sound);
        // A stream that died while nothing played (the server restarted, the stream was
        // killed) or that was moved off its sink costs the next sound nothing but the opening.
        const bool usable = m_stream->alive() && !m_stream->moved();
        if (fits && usable)
            return *m_stream;
        if (usable) {
            closeStream();
        } else {
            m_counters.underruns += m_stream->underruns();
            m_stream.reset();
            for (auto& held : m_held)
                held.reset();
        }
    }
    const StreamFormat format{some.rate, some.channels,
                              carrierFor(sounds).value_or(SampleFormat::Float32)};
    m_stream = std::make_unique<PulseStream>(
        format,
        PulseStream::Settings{m_options.sink, m_options.targetLatency, m_options.startLimit});
    ++m_counters.streamsOpened;
    return *m_stream;
}

void PulsePlayer::releaseWritten() {
    // Every call writes out what it held before returning, so the renderer is done with every
    // slot held before: those are free again.
    for (int i = 0; i < PulseStream::kSlots; ++i)
        if (m_held[static_cast<std::size_t>(i)] && m_stream->finished(i))
            m_held[static_cast<std::size_t>(i)].reset();
}

int PulsePlayer::hold(SoundFile sound) {
    for (int i = 0; i < PulseStream::kSlots; ++i) {
        if (!m_held[static_cast<std::size_t>(i)]) {
            m_held[static_cast<std::size_t>(i)] = std::move(sound);
            return i;
        }
    }
    throw OutputError("the sound output still holds every sound it was given");
}

void PulsePlayer::writeOut() {
    m_stream->waitUntil(
        [&] {
            for (int i = 0; i < PulseStream::kSlots; ++i)
                if (m_held[static_cast<std::size_t>(i)] && !m_stream->finished(i))
                    return false;
            return true;
        },
        m_options.stallLimit);
}

void PulsePlayer::playOutUntil(Clock::time_point moment) {
    sleepUntil(moment);
    if (!m_stream->alive())
        throw OutputError("the sound output failed while playing (the sound server went away "
                          "or ended the program's stream)");
}

void PulsePlayer::PlayStimulus(const std::string& name) {
    SoundFile sound = SoundFile::read(name);
    try {
        playOne(std::move(sound));
    } catch (const OutputError& error) {
        fail(name, error);
    }
}

PulsePlayer::Heard PulsePlayer::playOne(SoundFile sound) {
    PulseStream& stream = streamFor({streamNeeds(sound)});
    const std::uint64_t underrunsBefore = stream.underruns();
    sound.widenTo(stream.format().sampleFormat);
    const std::int64_t frames = sound.frames();
    releaseWritten();
    const int slot = hold(std::move(sound));
    stream.queueNext(slot, *m_held[static_cast<std::size_t>(slot)]);
    writeOut();
    const int rate = stream.format().rate;
    const std::int64_t first = stream.firstFrame(slot);
    Heard heard;
    heard.rate = rate;
    heard.start = framesAfter(stream.heardOrigin(), first, rate);
    heard.end = framesAfter(heard.start, frames, rate);
    playOutUntil(heard.end);
    if (stream.split(slot))
        ++m_counters.split;
    ++m_counters.sounds;
    heard.underruns = stream.underruns() - underrunsBefore;
    return heard;
}

PairTiming PulsePlayer::playPair(const std::string& firstName, std::uint32_t isiMs,
                                 const std::string& secondName) {
    SoundFile first = SoundFile::read(firstName);
    SoundFile second = SoundFile::read(secondName);
    const StreamNeeds firstNeeds = streamNeeds(first);
    const StreamNeeds secondNeeds = streamNeeds(second);
    // The sound that fails names the error: the first until it has been written out.
    const std::string* playing = &firstName;
    try {
        if (whyApart(firstNeeds, secondNeeds))
            return playApart(std::move(first), isiMs, std::move(second));
        PulseStream& stream = streamFor({firstNeeds, secondNeeds});
        const std::uint64_t underrunsBefore = stream.underruns();
        const SampleFormat carrier = stream.format().sampleFormat;
        first.widenTo(carrier);
        second.widenTo(carrier);
        const int rate = stream.format().rate;
        const std::int64_t firstFrames = first.frames();
        const std::int64_t secondFrames = second.frames();
        const std::int64_t gap = framesIn(std::chrono::milliseconds(isiMs), rate);

        releaseWritten();
        const int firstSlot = hold(std::move(first));
        const int secondSlot = hold(std::move(second));
        stream.queuePair(firstSlot, *m_held[static_cast<std::size_t>(firstSlot)], secondSlot,
                         *m_held[static_cast<std::size_t>(secondSlot)], gap);
        writeOut();
        playing = &secondName;

        const std::int64_t firstAt = stream.firstFrame(firstSlot);
        const std::int64_t secondAt = stream.firstFrame(secondSlot);
        PairTiming timing;
        timing.rate = rate;
        // One tie for both onsets: the time between them is then the frames between them.
        timing.firstOnset = framesAfter(stream.heardOrigin(), firstAt, rate);
        timing.secondOnset = framesAfter(timing.firstOnset, secondAt - firstAt, rate);
        timing.secondEnd = framesAfter(timing.secondOnset, secondFrames, rate);
        timing.gapFrames = secondAt - (firstAt + firstFrames);
        timing.isiFrames = gap;
        // Late is a sound the renderer had to start after the frame it was placed on. The
        // first is placed on the next frame the server asks for, and the server plays no frame
        // before it has it (run dry, it waits for its buffer to fill again: an underrun, not
        // a late start), so the first is never late. The second is placed the Isi after the
        // first's end, queued with it, so it starts there unless the renderer had passed that
        // frame already; should it ever, the log says late and the gap made.
        timing.late = timing.gapFrames != gap;
        m_counters.late += timing.late;
        playOutUntil(timing.secondEnd);
        if (stream.split(firstSlot))
            ++m_counters.split;
        if (stream.split(secondSlot))
            ++m_counters.split;
        if (stream.gapStretched(secondSlot))
            ++m_counters.gapsStretched;
        m_counters.sounds += 2;
        timing.underruns = stream.underruns() - underrunsBefore;
        return timing;
    } catch (const OutputError& error) {
        fail(*playing, error);
    }
}

PairTiming PulsePlayer::playApart(SoundFile first, std::uint32_t isiMs, SoundFile second) {
    ++m_counters.pairsApart;
    const Heard heardFirst = playOne(std::move(first));
    SleepPause().Delay(isiMs);
    const Heard heardSecond = playOne(std::move(second));
    // Two streams, two ties: the gap is only as exact as the moments measured. Each sound
    // starts on the next frame its stream asks for, which is never late (see playPair).
    PairTiming timing;
    timing.rate = heardSecond.rate;
    timing.firstOnset = heardFirst.start;
    timing.secondOnset = heardSecond.start;
    timing.secondEnd = heardSecond.end;
    timing.gapFrames = framesIn(heardSecond.start - heardFirst.end, timing.rate);
    timing.isiFrames = framesIn(std::chrono::milliseconds(isiMs), timing.rate);
    timing.underruns = heardFirst.underruns + heardSecond.underruns;
    return timing;
}

PulsePlayer::Counters PulsePlayer::counters() const {
    Counters counters = m_counters;
    if (m_stream)
        counters.underruns += m_stream->underruns();
    return counters;
}

} // namespace sonmira::media::pulse
