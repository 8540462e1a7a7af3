// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/MediaError.h"
#include "media/Player.h"
#include "media/decoder/SoundFile.h"
#include "media/decoder/StreamNeeds.h"
#include "media/pause/SleepPause.h"
#include "media/placement/SoundPlacement.h"
#include "media/schedule/StreamFormat.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sonmira::media {

// Plays sound files through a sound server's stream, sample-exact, every onset from the
// server's timing: what the libpulse and the PipeWire players share, over their stream type.
//
// One stream per stream format stays open between sounds, fed silence, so the sink never
// suspends; it is reopened only for a sound of another rate, channel count or sample type (see
// StreamNeeds.h), after it failed, or when it was moved off its sink. A pair is handed to the
// stream as one stretch of frames: the first sound with the next frame the server asks for,
// the Isi as silence to the frame, the second sound. No thread need be on time between the
// two. The onsets come from one tie of the stream's frames to the server's clock per pair.
// Prints nothing: what happened comes back in PairTiming.
//
// Stream: opened with (StreamFormat, Stream::Settings), Settings holding `sink`; kSlots;
// format(), written(), underruns(), alive(), moved(), queueNext(), queuePair(), firstFrame(),
// finished(), split(), gapStretched(), waitUntil() and heardOrigin() as PulseStream has them.
//
// Construction does no sound work and never throws; the first sound opens the stream.
template <typename Stream> class ServerPlayer : public Player {
public:
    using Clock = std::chrono::steady_clock;

    struct Counters {
        std::uint64_t sounds = 0;
        std::uint64_t streamsOpened = 0;
        std::uint64_t late = 0;          // pairs whose second sound started off its frame
        std::uint64_t underruns = 0;     // the stream's own count of running dry (all streams)
        std::uint64_t split = 0;         // sounds the output ran dry inside
        std::uint64_t gapsStretched = 0; // pair gaps the output ran dry inside
        std::uint64_t pairsApart = 0;    // pairs whose sounds could not share one stream
    };

    ServerPlayer(const ServerPlayer&) = delete;
    ServerPlayer& operator=(const ServerPlayer&) = delete;

    // Throws PlayError when the file cannot be decoded (nothing played), when no server
    // answers or the sink cannot take the sound, and when the stream fails while it plays.
    void PlayStimulus(const std::string& name) override;
    PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                        const std::string& second) override;

    // Plays to the sink `sink` (empty: the default) from the next sound on; a stream open on
    // another is closed once its last sound has played out. Never throws.
    void playTo(const std::string& sink);

    // Lets the last sound play out and closes the stream; the next sound opens one anew.
    // Never throws.
    void close() { closeStream(); }

    Counters counters() const;

protected:
    // `stallLimit`: how long the server may ask for no samples before playback counts as
    // failed.
    ServerPlayer(typename Stream::Settings settings, Clock::duration stallLimit)
        : m_settings(std::move(settings)), m_stallLimit(stallLimit) {}
    // Lets the last sound play out before closing the stream.
    ~ServerPlayer() override { closeStream(); }

private:
    // Where a sound played alone was heard on the monotonic clock.
    struct Heard {
        Clock::time_point start;
        Clock::time_point end;
        int rate = 0;
        std::uint64_t underruns = 0;
    };

    static Clock::time_point framesAfter(Clock::time_point moment, std::int64_t frames, int rate) {
        return moment + std::chrono::duration_cast<Clock::duration>(spanOf(frames, rate));
    }

    std::optional<SoundFile>& held(int slot) { return m_held[static_cast<std::size_t>(slot)]; }
    Stream& streamFor(std::initializer_list<StreamNeeds> sounds);
    // Lets go of the sounds the stream has written; call before hold() of a call's sounds.
    void releaseWritten();
    // Keeps `sound` alive in a free slot until it is written; returns the slot.
    int hold(SoundFile sound);
    // Waits until every sound held has been written and lets them go.
    void writeOut();
    // Sleeps until `moment`, then checks that the stream is still there.
    void playOutUntil(Clock::time_point moment);
    Heard playOne(SoundFile sound);
    PairTiming playApart(SoundFile first, std::uint32_t isiMs, SoundFile second);
    // Drops the stream without waiting for it, counting what it ran dry.
    void dropStream();
    void closeStream();
    [[noreturn]] void fail(const std::string& name, const std::exception& error);

    typename Stream::Settings m_settings;
    Clock::duration m_stallLimit;
    std::unique_ptr<Stream> m_stream;
    std::array<std::optional<SoundFile>, Stream::kSlots> m_held;
    Counters m_counters;
};

template <typename Stream> void ServerPlayer<Stream>::dropStream() {
    if (m_stream)
        m_counters.underruns += m_stream->underruns();
    m_stream.reset();
    for (auto& sound : m_held)
        sound.reset();
}

template <typename Stream> void ServerPlayer<Stream>::closeStream() {
    if (!m_stream)
        return;
    try {
        writeOut();
        playOutUntil(
            framesAfter(m_stream->heardOrigin(), m_stream->written(), m_stream->format().rate));
    } catch (const OutputError&) {
        // Gone already; nothing more can be heard.
    }
    dropStream();
}

template <typename Stream>
void ServerPlayer<Stream>::fail(const std::string& name, const std::exception& error) {
    dropStream();
    throw PlayError(name, error.what());
}

template <typename Stream> void ServerPlayer<Stream>::playTo(const std::string& sink) {
    if (sink == m_settings.sink)
        return;
    closeStream();
    m_settings.sink = sink;
}

template <typename Stream>
Stream& ServerPlayer<Stream>::streamFor(std::initializer_list<StreamNeeds> sounds) {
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
        if (usable)
            closeStream();
        else
            dropStream();
    }
    const StreamFormat format{some.rate, some.channels,
                              carrierFor(sounds).value_or(SampleFormat::Float32)};
    m_stream = std::make_unique<Stream>(format, m_settings);
    ++m_counters.streamsOpened;
    return *m_stream;
}

template <typename Stream> void ServerPlayer<Stream>::releaseWritten() {
    // Every call writes out what it held before returning, so the renderer is done with every
    // slot held before: those are free again.
    for (int i = 0; i < Stream::kSlots; ++i)
        if (held(i) && m_stream->finished(i))
            held(i).reset();
}

template <typename Stream> int ServerPlayer<Stream>::hold(SoundFile sound) {
    for (int i = 0; i < Stream::kSlots; ++i) {
        if (!held(i)) {
            held(i) = std::move(sound);
            return i;
        }
    }
    throw OutputError("the sound output still holds every sound it was given");
}

template <typename Stream> void ServerPlayer<Stream>::writeOut() {
    m_stream->waitUntil(
        [&] {
            for (int i = 0; i < Stream::kSlots; ++i)
                if (held(i) && !m_stream->finished(i))
                    return false;
            return true;
        },
        m_stallLimit);
}

template <typename Stream> void ServerPlayer<Stream>::playOutUntil(Clock::time_point moment) {
    sleepUntil(moment);
    if (!m_stream->alive())
        throw OutputError("the sound output failed while playing (the sound server went away "
                          "or ended the program's stream)");
}

template <typename Stream> void ServerPlayer<Stream>::PlayStimulus(const std::string& name) {
    SoundFile sound = SoundFile::read(name);
    try {
        playOne(std::move(sound));
    } catch (const OutputError& error) {
        fail(name, error);
    }
}

template <typename Stream>
typename ServerPlayer<Stream>::Heard ServerPlayer<Stream>::playOne(SoundFile sound) {
    Stream& stream = streamFor({streamNeeds(sound)});
    const std::uint64_t underrunsBefore = stream.underruns();
    sound.widenTo(stream.format().sampleFormat);
    const std::int64_t frames = sound.frames();
    releaseWritten();
    const int slot = hold(std::move(sound));
    stream.queueNext(slot, *held(slot));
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

template <typename Stream>
PairTiming ServerPlayer<Stream>::playPair(const std::string& firstName, std::uint32_t isiMs,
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
        Stream& stream = streamFor({firstNeeds, secondNeeds});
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
        stream.queuePair(firstSlot, *held(firstSlot), secondSlot, *held(secondSlot), gap);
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
        // before it has it (run dry, it waits for or skips a buffer: an underrun, not a late
        // start), so the first is never late. The second is placed the Isi after the first's
        // end, queued with it, so it starts there unless the renderer had passed that frame
        // already; should it ever, the log says late and the gap made.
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

template <typename Stream>
PairTiming ServerPlayer<Stream>::playApart(SoundFile first, std::uint32_t isiMs, SoundFile second) {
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

template <typename Stream>
typename ServerPlayer<Stream>::Counters ServerPlayer<Stream>::counters() const {
    Counters counters = m_counters;
    if (m_stream)
        counters.underruns += m_stream->underruns();
    return counters;
}

} // namespace sonmira::media
