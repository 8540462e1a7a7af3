// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/PortAudioPlayer.h"

#include "media/decoder/SoundFile.h"
#include "media/decoder/StreamNeeds.h"
#include "media/pause/SleepPause.h"
#include "media/portaudio/OutputStream.h"
#include "media/portaudio/PortAudioLibrary.h"

#include <string>

namespace sonmira::media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(5);

const char* const kWentAway =
    "the sound output failed while playing (the device or sound server went away)";

} // namespace

// The open stream and the scheduler placing sounds on it.
class PortAudioPlayer::Output {
public:
    Output(const PortAudioLibrary& library, const StreamFormat& format, const Options& options,
           Counters& counters)
        : stream(library, format, options.suggestedLatency, kStartLimit, options.alsaDevice),
          scheduler(stream, options.placement, options.stallLimit, counters) {}

    OutputStream stream;
    PairScheduler scheduler;
};

PortAudioPlayer::PortAudioPlayer() : PortAudioPlayer(Options{}) {}

PortAudioPlayer::PortAudioPlayer(Options options) : m_options(options) {}

PortAudioPlayer::~PortAudioPlayer() {
    reopen();
}

void PortAudioPlayer::fail(const std::string& name, const std::exception& error) {
    if (m_output)
        m_counters.underruns += m_output->stream.underruns();
    m_output.reset();
    // Initialise PortAudio afresh next time, so that a device or server that came back is
    // found.
    m_library.reset();
    throw PlayError(name, error.what());
}

PortAudioPlayer::Output& PortAudioPlayer::outputFor(std::initializer_list<StreamNeeds> sounds,
                                                    Clock::time_point& call) {
    const StreamNeeds& some = *sounds.begin();
    bool dead = false;
    if (m_output) {
        const StreamFormat& open = m_output->stream.format();
        bool fits = open.rate == some.rate && open.channels == some.channels;
        for (const StreamNeeds& sound : sounds)
            fits = fits && carries(open.sampleFormat, sound);
        // A stream whose server restarted or whose device went away while nothing played
        // would fail the sound handed to it; a new one costs nothing but the opening.
        dead = !m_output->stream.active();
        if (fits && !dead)
            return *m_output;
        if (!dead)
            m_output->scheduler.drain();
        m_counters.underruns += m_output->stream.underruns();
        m_output.reset();
        if (dead)
            m_library.reset();
    }
    const StreamFormat format{some.rate, some.channels,
                              carrierFor(sounds).value_or(SampleFormat::Float32)};
    try {
        if (!m_library)
            m_library = std::make_unique<PortAudioLibrary>();
        m_output = std::make_unique<Output>(*m_library, format, m_options, m_counters);
    } catch (const OutputError&) {
        // A server that died and did not come back: say so as when it goes while playing.
        if (dead)
            throw OutputError(kWentAway);
        throw;
    }
    ++m_counters.streamsOpened;
    // The call came before the stream existed: its frames start now.
    call = Clock::now();
    return *m_output;
}

void PortAudioPlayer::PlayStimulus(const std::string& name) {
    const Clock::time_point call = Clock::now();
    playOne(SoundFile::read(name), name, call);
}

PortAudioPlayer::Heard PortAudioPlayer::playOne(SoundFile sound, const std::string& name,
                                                Clock::time_point call) {
    try {
        Output& output = outputFor({streamNeeds(sound)}, call);
        sound.widenTo(output.stream.format().sampleFormat);
        return output.scheduler.playOne(std::move(sound), call);
    } catch (const OutputError& error) {
        fail(name, error);
    }
}

void PortAudioPlayer::playTo(const std::string& alsaDevice) {
    if (alsaDevice == m_options.alsaDevice)
        return;
    m_options.alsaDevice = alsaDevice;
    reopen();
}

void PortAudioPlayer::reopen() {
    if (!m_output)
        return;
    try {
        m_output->scheduler.drain();
    } catch (const OutputError&) {
        // The old output is gone already; the next sound opens the new one.
    }
    m_counters.underruns += m_output->stream.underruns();
    m_output.reset();
}

PairTiming PortAudioPlayer::playPair(const std::string& firstName, std::uint32_t isiMs,
                                     const std::string& secondName) {
    Clock::time_point call = Clock::now();
    SoundFile first = SoundFile::read(firstName);
    SoundFile second = SoundFile::read(secondName);
    const StreamNeeds firstNeeds = streamNeeds(first);
    const StreamNeeds secondNeeds = streamNeeds(second);
    if (whyApart(firstNeeds, secondNeeds))
        return playApart(std::move(first), firstName, isiMs, std::move(second), secondName, call);
    Output* output = nullptr;
    try {
        output = &outputFor({firstNeeds, secondNeeds}, call);
        const SampleFormat carrier = output->stream.format().sampleFormat;
        first.widenTo(carrier);
        second.widenTo(carrier);
        return output->scheduler.playPair(std::move(first), isiMs, std::move(second), call);
    } catch (const OutputError& error) {
        // The sound that fails names the error: the first until it has ended, then the second.
        const bool secondPlaying = output != nullptr && output->scheduler.playing() == 1;
        fail(secondPlaying ? secondName : firstName, error);
    }
}

PairTiming PortAudioPlayer::playApart(SoundFile first, const std::string& firstName,
                                      std::uint32_t isiMs, SoundFile second,
                                      const std::string& secondName, Clock::time_point call) {
    const std::string why = *whyApart(streamNeeds(first), streamNeeds(second));
    ++m_counters.pairsApart;
    const Heard heardFirst = playOne(std::move(first), firstName, call);
    SleepPause().Delay(isiMs);
    const Heard heardSecond = playOne(std::move(second), secondName, Clock::now());
    // Two streams, two ties: the gap is only as exact as the moments measured.
    PairTiming timing;
    timing.rate = heardSecond.rate;
    timing.firstOnset = heardFirst.start;
    timing.secondOnset = heardSecond.start;
    timing.secondEnd = heardSecond.end;
    timing.gapFrames = framesIn(heardSecond.start - heardFirst.end, timing.rate);
    timing.isiFrames = framesIn(std::chrono::milliseconds(isiMs), timing.rate);
    timing.late = heardFirst.late || heardSecond.late;
    timing.firstLateFrames = heardFirst.lateFrames;
    timing.secondLateFrames = heardSecond.lateFrames;
    timing.firstSplit = heardFirst.split;
    timing.secondSplit = heardSecond.split;
    timing.underruns = heardFirst.underruns + heardSecond.underruns;
    timing.apart = why;
    return timing;
}

PortAudioPlayer::Counters PortAudioPlayer::counters() const {
    Counters counters = m_counters;
    if (m_output)
        counters.underruns += m_output->stream.underruns();
    return counters;
}

} // namespace sonmira::media
