// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/PortAudioPlayer.h"

#include "media/decoder/SoundFile.h"
#include "media/decoder/StreamNeeds.h"
#include "media/pause/SleepPause.h"
#include "media/portaudio/OutputStream.h"
#include "media/portaudio/PortAudioLibrary.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace sonmira::media {

namespace {

using Clock = std::chrono::steady_clock;

// The last stretch before a sound's end is spun through rather than slept: a sleep may
// overrun by a millisecond or more, and the caller's pause starts when we return.
constexpr auto kSpinBeforeEnd = std::chrono::milliseconds(3);
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr auto kStartLimit = std::chrono::seconds(5);

const char* const kWentAway =
    "the sound output failed while playing (the device or sound server went away)";

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// What the experimenter must hear of: a sound not heard as placed is not the stimulus the
// parameter file describes, so nobody may take it for an exact one.
void reportLate(const std::string& name, std::int64_t frames, int rate) {
    std::fprintf(stderr,
                 "sonmira: \"%s\" started %.1f ms late: the program was held up longer than "
                 "the output's margin\n",
                 name.c_str(), static_cast<double>(frames) * 1000.0 / rate);
}

void reportSplit(const std::string& name) {
    std::fprintf(stderr,
                 "sonmira: \"%s\" was split by silence: the sound output ran out of samples "
                 "while it played (an underrun)\n",
                 name.c_str());
}

void reportStretchedGap(const std::string& name) {
    std::fprintf(stderr,
                 "sonmira: the gap before \"%s\" was lengthened by silence: the sound output ran "
                 "out of samples in it (an underrun)\n",
                 name.c_str());
}

void reportApart(const std::string& first, const std::string& second, const std::string& why,
                 Clock::duration gap, std::uint32_t isiMs) {
    std::fprintf(stderr,
                 "sonmira: \"%s\" and \"%s\" cannot play on one output stream (%s): the gap "
                 "between them was %.1f ms, not %u ms\n",
                 first.c_str(), second.c_str(), why.c_str(), milliseconds(gap), isiMs);
}

// The moment `frame` of `stream` is heard: rendered, then out of the output a latency later.
// The latency is the stream's own figure, fixed when it opened: one that wandered between
// pairs would move onsets that did not move.
Clock::time_point heardAt(const OutputStream& stream, std::int64_t frame) {
    const int rate = stream.format().rate;
    return stream.timeOf(frame) +
           std::chrono::duration_cast<Clock::duration>(spanOf(stream.latencyFrames(), rate));
}

Clock::time_point framesAfter(Clock::time_point moment, std::int64_t frames, int rate) {
    return moment + std::chrono::duration_cast<Clock::duration>(spanOf(frames, rate));
}

} // namespace

// Where a sound was heard on the monotonic clock (its first frame and the one after its last)
// and how: at the rate of its stream, later than placed, with the output running dry.
struct PortAudioPlayer::Heard {
    Clock::time_point start;
    Clock::time_point end;
    int rate = 0;
    bool late = false;
    std::uint64_t underruns = 0;
};

// The open stream with its frame clock placement and the sounds it may still be reading.
class PortAudioPlayer::Output {
public:
    Output(const PortAudioLibrary& library, const StreamFormat& format, const Options& options)
        : stream(library, format, options.suggestedLatency, kStartLimit, options.alsaDevice),
          placement(format.rate, options.placement), m_stallLimit(options.stallLimit) {}

    // A sound handed to the stream whose start the callback has yet to confirm.
    struct Queued {
        int slot = -1;
        std::string name;
        bool startKnown = false;
        bool countedLate = false;
    };

    // Calls `done(now)` until it returns true, failing when the stream stops or stalls.
    // Spins without sleeping in the last stretch before `*spinEnd`, when given.
    template <typename Done>
    void waitUntil(Done done, const Clock::time_point* spinEnd = nullptr) const {
        std::int64_t rendered = stream.rendered();
        Clock::time_point progress = Clock::now();
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (done(now))
                return;
            if (spinEnd != nullptr && *spinEnd - now <= kSpinBeforeEnd)
                continue;
            if (const std::int64_t latest = stream.rendered(); latest != rendered) {
                rendered = latest;
                progress = now;
            } else if (now - progress > m_stallLimit) {
                throw OutputError("the sound output took no samples for " +
                                  std::to_string(m_stallLimit.count()) + " ms");
            }
            if (!stream.active())
                throw OutputError(kWentAway);
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // Says of every sound the stream is done with whether silence split it, and lets it go.
    void retireFinished(Counters& counters) {
        for (int slot = 0; slot < OutputStream::kSlots; ++slot) {
            auto& held = sounds[static_cast<std::size_t>(slot)];
            if (!held || !stream.finished(slot))
                continue;
            if (stream.split(slot)) {
                ++counters.split;
                reportSplit(names[static_cast<std::size_t>(slot)]);
            }
            held.reset();
        }
    }

    // Hands `sound` over into a free slot, waiting for one; returns the slot.
    int hold(SoundFile sound, const std::string& name, Counters& counters) {
        retireFinished(counters);
        int slot = -1;
        waitUntil([&](Clock::time_point) { return (slot = stream.freeSlot()) >= 0; });
        sounds[static_cast<std::size_t>(slot)] = std::move(sound);
        names[static_cast<std::size_t>(slot)] = name;
        return slot;
    }
    const SoundFile& held(int slot) const { return *sounds[static_cast<std::size_t>(slot)]; }

    // Once the callback has started `sound`: counts and reports it late if it began after
    // its frame, and returns by how many frames; 0 until then.
    std::int64_t followStart(Queued& sound, Counters& counters) const {
        if (sound.startKnown)
            return 0;
        const std::int64_t delay = stream.startDelay(sound.slot);
        if (delay < 0)
            return 0;
        sound.startKnown = true;
        if (delay > 0 && !sound.countedLate) {
            ++counters.late;
            reportLate(sound.name, delay, stream.format().rate);
        }
        return delay;
    }

    // Plays everything queued out of the device.
    void drain(Counters& counters) {
        waitUntil([this](Clock::time_point) {
            for (int slot = 0; slot < OutputStream::kSlots; ++slot)
                if (sounds[static_cast<std::size_t>(slot)] && !stream.finished(slot))
                    return false;
            return true;
        });
        retireFinished(counters);
        const std::int64_t heard = stream.rendered() + stream.latencyFrames() + stream.period();
        waitUntil([this, heard](Clock::time_point) { return stream.rendered() >= heard; });
    }

    OutputStream stream;
    SoundPlacement placement;

private:
    std::array<std::optional<SoundFile>, OutputStream::kSlots> sounds;
    std::array<std::string, OutputStream::kSlots> names;
    std::chrono::milliseconds m_stallLimit;
};

PortAudioPlayer::PortAudioPlayer() : PortAudioPlayer(Options{}) {}

PortAudioPlayer::PortAudioPlayer(Options options) : m_options(options) {}

PortAudioPlayer::~PortAudioPlayer() {
    if (!m_output)
        return;
    try {
        m_output->drain(m_counters);
    } catch (const OutputError&) {
        // The output is gone already; nothing more can be heard.
    }
    m_output.reset();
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
            m_output->drain(m_counters);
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
        m_output = std::make_unique<Output>(*m_library, format, m_options);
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
        const std::uint64_t underrunsBefore = output.stream.underruns();
        sound.widenTo(output.stream.format().sampleFormat);
        const int slot = output.hold(std::move(sound), name, m_counters);
        const SoundFile& queued = output.held(slot);
        const SoundPlacement::Placement placement = output.placement.place(
            call, queued.frames(),
            {output.stream.framesAt(call), output.stream.rendered(), output.stream.period()});
        if (placement.kind == SoundPlacement::Kind::Late) {
            ++m_counters.late;
            reportLate(name, placement.late, output.stream.format().rate);
        }
        if (placement.kind == SoundPlacement::Kind::Resynchronised)
            ++m_counters.resynchronised;
        output.stream.queue(slot, queued, placement.first);
        Output::Queued sent{slot, name, false, placement.kind == SoundPlacement::Kind::Late};

        Clock::time_point end = placement.end;
        output.waitUntil(
            [&](Clock::time_point now) {
                if (const std::int64_t delay = output.followStart(sent, m_counters); delay > 0)
                    end = output.placement.delayLast(delay);
                return now >= end;
            },
            &end);
        // Decided long before, unless the callback was held up past the sound's whole length.
        output.waitUntil([&](Clock::time_point) { return output.stream.firstFrame(slot) >= 0; });
        ++m_counters.sounds;
        const std::int64_t first = output.stream.firstFrame(slot);
        Heard heard;
        heard.rate = output.stream.format().rate;
        heard.start = heardAt(output.stream, first);
        heard.end = framesAfter(heard.start, queued.frames(), heard.rate);
        heard.late = placement.kind == SoundPlacement::Kind::Late || first > placement.first;
        heard.underruns = output.stream.underruns() - underrunsBefore;
        return heard;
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
        m_output->drain(m_counters);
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
    if (whyApart(firstNeeds, secondNeeds)) {
        return playApart(std::move(first), firstName, isiMs, std::move(second), secondName, call);
    }
    // The sound that fails names the error: the first until it has ended, then the second.
    const std::string* playing = &firstName;
    try {
        Output& output = outputFor({firstNeeds, secondNeeds}, call);
        const std::uint64_t underrunsBefore = output.stream.underruns();
        const SampleFormat carrier = output.stream.format().sampleFormat;
        first.widenTo(carrier);
        second.widenTo(carrier);
        const int rate = output.stream.format().rate;

        const int firstSlot = output.hold(std::move(first), firstName, m_counters);
        const SoundFile& firstQueued = output.held(firstSlot);
        const SoundPlacement::Placement firstPlaced = output.placement.place(
            call, firstQueued.frames(),
            {output.stream.framesAt(call), output.stream.rendered(), output.stream.period()});
        if (firstPlaced.kind == SoundPlacement::Kind::Late) {
            ++m_counters.late;
            reportLate(firstName, firstPlaced.late, rate);
        }
        if (firstPlaced.kind == SoundPlacement::Kind::Resynchronised)
            ++m_counters.resynchronised;
        output.stream.queue(firstSlot, firstQueued, firstPlaced.first);

        // Tied to the first's end inside the callback: however late the first starts, the
        // second follows it by exactly the pause.
        const std::int64_t gap = framesIn(std::chrono::milliseconds(isiMs), rate);
        const int secondSlot = output.hold(std::move(second), secondName, m_counters);
        const SoundFile& secondQueued = output.held(secondSlot);
        const SoundPlacement::Placement secondPlaced =
            output.placement.placeAfterLast(secondQueued.frames(), gap);
        output.stream.queueAfterPrevious(secondSlot, secondQueued, gap, secondPlaced.first);
        ++m_counters.paused;

        Output::Queued firstSent{firstSlot, firstName, false,
                                 firstPlaced.kind == SoundPlacement::Kind::Late};
        std::int64_t firstDelay = 0;
        bool secondStartKnown = false;
        Clock::time_point firstEnd = firstPlaced.end;
        Clock::time_point end = secondPlaced.end;
        output.waitUntil(
            [&](Clock::time_point now) {
                if (const std::int64_t delay = output.followStart(firstSent, m_counters);
                    delay > 0) {
                    firstDelay = delay;
                    firstEnd += std::chrono::duration_cast<Clock::duration>(spanOf(delay, rate));
                }
                // The callback starts the first before the second: the second's delay is the
                // first's, and late only by what it adds.
                if (const std::int64_t delay = output.stream.startDelay(secondSlot);
                    !secondStartKnown && delay >= 0) {
                    secondStartKnown = true;
                    if (delay > 0)
                        end = output.placement.delayLast(delay);
                    if (delay > firstDelay) {
                        ++m_counters.late;
                        reportLate(secondName, delay - firstDelay, rate);
                    }
                }
                if (now >= firstEnd)
                    playing = &secondName;
                return now >= end;
            },
            &end);
        // Decided long before, unless the callback was held up past the second's whole length.
        output.waitUntil(
            [&](Clock::time_point) { return output.stream.firstFrame(secondSlot) >= 0; });
        // Its first frame is out by now: the gap before it is what it will be heard as.
        if (output.stream.gapStretched(secondSlot)) {
            ++m_counters.gapsStretched;
            reportStretchedGap(secondName);
        }
        m_counters.sounds += 2;

        const std::int64_t firstAt = output.stream.firstFrame(firstSlot);
        const std::int64_t secondAt = output.stream.firstFrame(secondSlot);
        PairTiming timing;
        timing.rate = rate;
        // One tie for both onsets: the time between them is then the frames between them.
        timing.firstOnset = heardAt(output.stream, firstAt);
        timing.secondOnset = framesAfter(timing.firstOnset, secondAt - firstAt, rate);
        timing.secondEnd =
            framesAfter(timing.firstOnset, secondAt + secondQueued.frames() - firstAt, rate);
        timing.gapFrames = secondAt - (firstAt + firstQueued.frames());
        timing.isiFrames = gap;
        timing.late = firstPlaced.kind == SoundPlacement::Kind::Late ||
                      firstAt > firstPlaced.first || secondAt > secondPlaced.first;
        timing.underruns = output.stream.underruns() - underrunsBefore;
        return timing;
    } catch (const OutputError& error) {
        fail(*playing, error);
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
    const Clock::duration gap = heardSecond.start - heardFirst.end;
    reportApart(firstName, secondName, why, gap, isiMs);
    // Two streams, two ties: the gap is only as exact as the moments measured.
    PairTiming timing;
    timing.rate = heardSecond.rate;
    timing.firstOnset = heardFirst.start;
    timing.secondOnset = heardSecond.start;
    timing.secondEnd = heardSecond.end;
    timing.gapFrames = framesIn(gap, timing.rate);
    timing.isiFrames = framesIn(std::chrono::milliseconds(isiMs), timing.rate);
    timing.late = heardFirst.late || heardSecond.late;
    timing.underruns = heardFirst.underruns + heardSecond.underruns;
    return timing;
}

PortAudioPlayer::Counters PortAudioPlayer::counters() const {
    Counters counters = m_counters;
    if (m_output)
        counters.underruns += m_output->stream.underruns();
    return counters;
}

} // namespace sonmira::media
