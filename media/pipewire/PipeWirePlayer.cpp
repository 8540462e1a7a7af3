// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pipewire/PipeWirePlayer.h"

#include "media/decoder/SoundFile.h"
#include "media/decoder/StreamNeeds.h"
#include "media/pause/SleepPause.h"
#include "media/placement/SoundPlacement.h"

namespace sonmira::media::pipewire {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point framesAfter(Clock::time_point moment, std::int64_t frames, int rate) {
    return moment + std::chrono::duration_cast<Clock::duration>(spanOf(frames, rate));
}

} // namespace

// Where a sound played alone was heard on the monotonic clock.
struct PipeWirePlayer::Heard {
    Clock::time_point start;
    Clock::time_point end;
    int rate = 0;
    std::uint64_t underruns = 0;
};

PipeWirePlayer::PipeWirePlayer() : PipeWirePlayer(Options{}) {}

PipeWirePlayer::PipeWirePlayer(Options options) : m_options(std::move(options)) {}

PipeWirePlayer::~PipeWirePlayer() {
    closeStream();
}

void PipeWirePlayer::closeStream() {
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

void PipeWirePlayer::fail(const std::string& name, const std::exception& error) {
    if (m_stream)
        m_counters.underruns += m_stream->underruns();
    m_stream.reset();
    for (auto& held : m_held)
        held.reset();
    throw PlayError(name, error.what());
}

void PipeWirePlayer::playTo(const std::string& sink) {
    if (sink == m_options.sink)
        return;
    closeStream();
    m_options.sink = sink;
}

PipeWireStream& PipeWirePlayer::streamFor(std::initializer_list<StreamNeeds> sounds) {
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
    m_stream = std::make_unique<PipeWireStream>(
        format,
        PipeWireStream::Settings{m_options.sink, m_options.latencyFrames, m_options.startLimit});
    ++m_counters.streamsOpened;
    return *m_stream;
}

int PipeWirePlayer::hold(SoundFile sound) {
    // Every call writes out what it held before returning, so the renderer is done with every
    // slot held before: those are free again.
    for (int i = 0; i < PipeWireStream::kSlots; ++i)
        if (m_held[static_cast<std::size_t>(i)] && m_stream->finished(i))
            m_held[static_cast<std::size_t>(i)].reset();
    for (int i = 0; i < PipeWireStream::kSlots; ++i) {
        if (!m_held[static_cast<std::size_t>(i)]) {
            m_held[static_cast<std::size_t>(i)] = std::move(sound);
            return i;
        }
    }
    throw OutputError("the sound output still holds every sound it was given");
}

void PipeWirePlayer::writeOut() {
    m_stream->waitUntil(
        [&] {
            for (int i = 0; i < PipeWireStream::kSlots; ++i)
                if (m_held[static_cast<std::size_t>(i)] && !m_stream->finished(i))
                    return false;
            return true;
        },
        m_options.stallLimit);
}

void PipeWirePlayer::playOutUntil(Clock::time_point moment) {
    sleepUntil(moment);
    if (!m_stream->alive())
        throw OutputError("the sound output failed while playing (the sound server went away "
                          "or ended the program's stream)");
}

void PipeWirePlayer::PlayStimulus(const std::string& name) {
    SoundFile sound = SoundFile::read(name);
    try {
        playOne(std::move(sound));
    } catch (const OutputError& error) {
        fail(name, error);
    }
}

PipeWirePlayer::Heard PipeWirePlayer::playOne(SoundFile sound) {
    PipeWireStream& stream = streamFor({streamNeeds(sound)});
    const std::uint64_t underrunsBefore = stream.underruns();
    sound.widenTo(stream.format().sampleFormat);
    const std::int64_t frames = sound.frames();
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

PairTiming PipeWirePlayer::playPair(const std::string& firstName, std::uint32_t isiMs,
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
        PipeWireStream& stream = streamFor({firstNeeds, secondNeeds});
        const std::uint64_t underrunsBefore = stream.underruns();
        const SampleFormat carrier = stream.format().sampleFormat;
        first.widenTo(carrier);
        second.widenTo(carrier);
        const int rate = stream.format().rate;
        const std::int64_t firstFrames = first.frames();
        const std::int64_t secondFrames = second.frames();
        const std::int64_t gap = framesIn(std::chrono::milliseconds(isiMs), rate);

        const int firstSlot = hold(std::move(first));
        stream.queueNext(firstSlot, *m_held[static_cast<std::size_t>(firstSlot)]);
        const int secondSlot = hold(std::move(second));
        stream.queueAfterPrevious(secondSlot, *m_held[static_cast<std::size_t>(secondSlot)], gap);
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

PairTiming PipeWirePlayer::playApart(SoundFile first, std::uint32_t isiMs, SoundFile second) {
    ++m_counters.pairsApart;
    const Heard heardFirst = playOne(std::move(first));
    SleepPause().Delay(isiMs);
    const Heard heardSecond = playOne(std::move(second));
    // Two streams, two ties: the gap is only as exact as the moments measured.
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

PipeWirePlayer::Counters PipeWirePlayer::counters() const {
    Counters counters = m_counters;
    if (m_stream)
        counters.underruns += m_stream->underruns();
    return counters;
}

} // namespace sonmira::media::pipewire
