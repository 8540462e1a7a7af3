// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/PortAudioPlayer.h"

#include "media/decoder/SoundFile.h"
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

// A late sound is heard at a gap that is not the one asked for: say so where the
// experimenter can see it, so that nobody takes it for an exact one.
void reportLate(const std::string& name, std::int64_t frames, int rate) {
    std::fprintf(stderr,
                 "sonmira: \"%s\" started %.1f ms late: the program was held up longer than "
                 "the output's margin\n",
                 name.c_str(), static_cast<double>(frames) * 1000.0 / rate);
}

} // namespace

// The open stream with its frame clock placement and the sounds it may still be reading.
class PortAudioPlayer::Output {
public:
    Output(const PortAudioLibrary& library, const StreamFormat& format, const Options& options)
        : stream(library, format, options.suggestedLatency, kStartLimit, options.alsaDevice),
          placement(format.rate, options.placement), m_stallLimit(options.stallLimit) {}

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
                throw OutputError(
                    "the sound output failed while playing (the device or sound server went away)");
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    // Plays everything queued out of the device.
    void drain() const {
        waitUntil([this](Clock::time_point) {
            for (int slot = 0; slot < OutputStream::kSlots; ++slot)
                if (sounds[static_cast<std::size_t>(slot)] && !stream.finished(slot))
                    return false;
            return true;
        });
        const std::int64_t heard = stream.rendered() + stream.latencyFrames() + stream.period();
        waitUntil([this, heard](Clock::time_point) { return stream.rendered() >= heard; });
    }

    OutputStream stream;
    SoundPlacement placement;
    std::array<std::optional<SoundFile>, OutputStream::kSlots> sounds;
    int lastSlot = -1;
    std::string lastName;
    bool lastStartKnown = true;
    bool lastCountedLate = false;

private:
    std::chrono::milliseconds m_stallLimit;
};

PortAudioPlayer::PortAudioPlayer() : PortAudioPlayer(Options{}) {}

PortAudioPlayer::PortAudioPlayer(Options options) : m_options(options) {}

PortAudioPlayer::~PortAudioPlayer() {
    if (!m_output)
        return;
    try {
        m_output->drain();
    } catch (const OutputError&) {
        // The output is gone already; nothing more can be heard.
    }
    m_output.reset();
}

void PortAudioPlayer::PlayStimulus(const std::string& name) {
    Clock::time_point call = Clock::now();
    std::optional<SoundFile> read;
    try {
        read = SoundFile::read(name);
    } catch (...) {
        // A sound that was not played ends what came right after the one before.
        interrupted();
        throw;
    }
    SoundFile& sound = *read;
    try {
        const StreamFormat format{sound.rate(), sound.channels(), sound.sampleFormat()};
        if (!m_output || m_output->stream.format() != format) {
            if (m_output) {
                m_output->drain();
                m_counters.underruns += m_output->stream.underruns();
                m_output.reset();
            }
            if (!m_library)
                m_library = std::make_unique<PortAudioLibrary>();
            m_output = std::make_unique<Output>(*m_library, format, m_options);
            ++m_counters.streamsOpened;
            // The call came before the stream existed: its frames start now.
            call = Clock::now();
        }
        play(std::move(sound), name, call);
    } catch (const OutputError& error) {
        if (m_output)
            m_counters.underruns += m_output->stream.underruns();
        m_output.reset();
        // Initialise PortAudio afresh next time, so that a device or server that came back
        // is found.
        m_library.reset();
        throw PlayError(name, error.what());
    }
}

void PortAudioPlayer::playTo(const std::string& alsaDevice) {
    if (alsaDevice == m_options.alsaDevice)
        return;
    m_options.alsaDevice = alsaDevice;
    if (!m_output)
        return;
    try {
        m_output->drain();
    } catch (const OutputError&) {
        // The old output is gone already; the next sound opens the new one.
    }
    m_counters.underruns += m_output->stream.underruns();
    m_output.reset();
}

void PortAudioPlayer::pauseBegins(std::uint32_t ms) {
    if (m_output)
        m_output->placement.pauseBegins(std::chrono::milliseconds(ms));
}

void PortAudioPlayer::interrupted() {
    if (m_output)
        m_output->placement.interrupted();
}

void PortAudioPlayer::play(SoundFile sound, const std::string& name, Clock::time_point call) {
    Output& output = *m_output;
    Clock::time_point end;
    // A sound the callback had to start late moves the moment its last frame is tied to.
    const auto followLastStart = [&] {
        if (output.lastStartKnown)
            return;
        const std::int64_t delay = output.stream.startDelay(output.lastSlot);
        if (delay < 0)
            return;
        output.lastStartKnown = true;
        if (delay > 0) {
            end = output.placement.delayLast(delay);
            if (!output.lastCountedLate) {
                ++m_counters.late;
                reportLate(output.lastName, delay, output.stream.format().rate);
            }
        }
    };
    followLastStart();

    int slot = -1;
    output.waitUntil([&](Clock::time_point) { return (slot = output.stream.freeSlot()) >= 0; });
    std::optional<SoundFile>& held = output.sounds[static_cast<std::size_t>(slot)];
    held = std::move(sound);
    const SoundFile& queued = *held;

    const SoundPlacement::Stream clock{output.stream.framesAt(call), output.stream.rendered(),
                                       output.stream.period()};
    const SoundPlacement::Placement placement =
        output.placement.place(call, queued.frames(), clock);
    if (placement.kind == SoundPlacement::Kind::Paused)
        ++m_counters.paused;
    if (placement.kind == SoundPlacement::Kind::Late) {
        ++m_counters.late;
        reportLate(name, placement.late, output.stream.format().rate);
    }
    if (placement.kind == SoundPlacement::Kind::Resynchronised)
        ++m_counters.resynchronised;
    output.stream.queue(slot, queued, placement.first);
    output.lastSlot = slot;
    output.lastName = name;
    output.lastStartKnown = false;
    output.lastCountedLate = placement.kind == SoundPlacement::Kind::Late;
    end = placement.end;

    output.waitUntil(
        [&](Clock::time_point now) {
            followLastStart();
            return now >= end;
        },
        &end);
    output.placement.returned(Clock::now());
    ++m_counters.sounds;
}

PortAudioPlayer::Counters PortAudioPlayer::counters() const {
    Counters counters = m_counters;
    if (m_output)
        counters.underruns += m_output->stream.underruns();
    return counters;
}

} // namespace sonmira::media
