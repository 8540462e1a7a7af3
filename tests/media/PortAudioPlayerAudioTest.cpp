// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/pause/SpinPause.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TempFolder.h"
#include "tests/audio/TestSounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace sonmira::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

// Plays through the real backend into the private sound server's null sink and checks what
// its monitor recorded. Run by CTest with the sound-server fixture.
class RealAudio : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<int> rate = testaudio::fixtureSoundServerRate();
        if (!rate)
            GTEST_SKIP() << "needs the private sound server: run through ctest";
        m_rate = *rate;
    }

    // A noise burst of `seconds` at the sink's rate, 16-bit mono as the sink is.
    std::string writeNoise(const std::string& name, double seconds, std::uint32_t seed,
                           Samples& samples) const {
        samples = testaudio::noise(static_cast<std::size_t>(seconds * m_rate), seed);
        const std::string path = m_folder / name;
        testaudio::writeSound(path, m_rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
        return path;
    }

    // Records while `play` runs, and half a second past it for the output latency.
    template <typename Play> Samples record(Play play) const {
        testaudio::MonitorRecorder recorder(m_rate);
        recorder.waitFor(static_cast<std::size_t>(m_rate / 10));
        play();
        recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(m_rate / 2));
        return recorder.stop();
    }

    static bool silent(const Samples& samples, std::size_t from, std::size_t to) {
        return std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(from),
                           samples.begin() + static_cast<std::ptrdiff_t>(to),
                           [](std::int16_t sample) { return sample == 0; });
    }

    // The frames of silence between `first` and then `second`, each heard whole in
    // `recording`; nothing when a sound was not heard whole (an underrun of a loaded machine
    // broke it), which says nothing about the player.
    static std::optional<std::int64_t> pairGap(const Samples& recording, const Samples& first,
                                               const Samples& second) {
        const auto firstAt = testaudio::findExact(recording, first);
        if (!firstAt)
            return std::nullopt;
        const std::size_t firstEnd = *firstAt + first.size();
        const auto secondAt = testaudio::findExact(recording, second, firstEnd);
        if (!secondAt)
            return std::nullopt;
        EXPECT_TRUE(silent(recording, firstEnd, *secondAt)) << "something between the two";
        return static_cast<std::int64_t>(*secondAt - firstEnd);
    }

    struct NoisePair {
        Samples first;
        Samples second;
        std::string firstPath;
        std::string secondPath;
    };
    // Two 0.2 s noise bursts, from `seed` and the seed after it.
    NoisePair writePair(std::uint32_t seed) const {
        NoisePair pair;
        pair.firstPath = writeNoise("first.wav", 0.2, seed, pair.first);
        pair.secondPath = writeNoise("second.wav", 0.2, seed + 1, pair.second);
        return pair;
    }

    struct PairTake {
        std::optional<std::int64_t> gap; // as pairGap gives it
        PortAudioPlayer::Counters counters;
    };
    // Plays `pair` as the trial loop does, through a new player, with `pauseBetween(player)`
    // between its two sounds.
    template <typename PauseBetween>
    PairTake playPair(const NoisePair& pair, PauseBetween pauseBetween) const {
        PortAudioPlayer player;
        PairTake take;
        const Samples recording = record([&] {
            player.PlayStimulus(pair.firstPath);
            pauseBetween(player);
            player.PlayStimulus(pair.secondPath);
            take.counters = player.counters();
        });
        take.gap = pairGap(recording, pair.first, pair.second);
        return take;
    }

    int m_rate = 0;
    testaudio::TempFolder m_folder;
};

TEST_F(RealAudio, EverySampleArrivesUnchangedAndThePlayLastsTheSound) {
    Samples sound;
    const std::string path = writeNoise("noise.wav", 0.5, 1, sound);
    // A machine busy enough to hold up the sound server's threads makes it drop out now and
    // then, which says nothing about the samples we hand over; one of a few plays must
    // arrive whole.
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Clock::duration lasted{};
        std::uint64_t underruns = 0;
        const Samples recording = record([&] {
            // Closed right after the call returns: the tail must still be heard.
            PortAudioPlayer player;
            const Clock::time_point start = Clock::now();
            player.PlayStimulus(path);
            lasted = Clock::now() - start;
            underruns = player.counters().underruns;
        });
        EXPECT_GE(lasted, 500ms);
        const auto at = testaudio::findExact(recording, sound);
        if (!at) {
            failures += "\n  the sound did not arrive sample for sample (" +
                        std::to_string(underruns) + " underruns)";
            continue;
        }
        EXPECT_TRUE(silent(recording, 0, *at)) << "something played before the sound";
        EXPECT_TRUE(silent(recording, *at + sound.size(), recording.size()))
            << "something played after the sound";
        return;
    }
    FAIL() << "every attempt failed:" << failures;
}

TEST_F(RealAudio, SilenceBetweenAPairIsThePause) {
    const NoisePair pair = writePair(2);
    const std::int64_t pause = m_rate / 10;
    // Another process may take the processor between the pause and the call, lengthening
    // that pause itself; one of a few pairs has to be exact.
    std::string gaps;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const PairTake take = playPair(pair, [](PortAudioPlayer&) { SpinPause().Delay(100); });
        if (!take.gap) {
            gaps += " (a sound not heard whole)";
            continue;
        }
        if (std::abs(*take.gap - pause) <= 2)
            return;
        gaps += " " + std::to_string(*take.gap);
    }
    FAIL() << "gaps of" << gaps << " samples, none within 2 of " << pause;
}

// The program's pause, with the thread then held up 5 ms more before it gets to the next
// sound, as another process taking the processor would.
class StretchedPause : public Pause {
public:
    explicit StretchedPause(PortAudioPlayer& player) : m_pause(player) {}
    void Delay(std::uint32_t ms) override {
        m_pause.Delay(ms);
        std::this_thread::sleep_for(5ms);
    }

private:
    SpinPause m_pause;
};

TEST_F(RealAudio, StretchedPauseInsideAPairStillGivesTheExactGap) {
    const NoisePair pair = writePair(8);
    const std::int64_t pause = m_rate / 10;
    // An underrun of a loaded machine can break a sound, and a hold-up past the margin makes
    // the player say the sound was late; neither says anything about the placement.
    std::string skipped;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const PairTake take =
            playPair(pair, [](PortAudioPlayer& player) { StretchedPause(player).Delay(100); });
        if (!take.gap || take.counters.late > 0) {
            skipped += take.gap ? " (a late sound)" : " (a sound not heard whole)";
            continue;
        }
        EXPECT_EQ(*take.gap, pause);
        EXPECT_EQ(take.counters.paused, 1u);
        return;
    }
    FAIL() << "no attempt gave a whole pair in time:" << skipped;
}

TEST_F(RealAudio, MissingFilePlaysNothingAndTheNextSoundPlays) {
    Samples sound;
    const std::string path = writeNoise("after.wav", 0.2, 4, sound);
    PortAudioPlayer player;
    const std::string missing = m_folder / "missing.wav";

    const Samples nothing = record([&] { EXPECT_THROW(player.PlayStimulus(missing), PlayError); });
    EXPECT_TRUE(silent(nothing, 0, nothing.size()));

    const Samples recording = record([&] { player.PlayStimulus(path); });
    EXPECT_TRUE(testaudio::findStart(recording, sound, 256).has_value());
}

TEST_F(RealAudio, OutputIsReopenedOnlyWhenTheFormatChanges) {
    Samples sound;
    const std::string same = writeNoise("same.wav", 0.1, 5, sound);
    const std::string otherRate = m_folder / "other-rate.wav";
    testaudio::writeSound(otherRate, m_rate / 2, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound);
    const std::string stereo = m_folder / "stereo.wav";
    testaudio::writeSound(stereo, m_rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound);
    PortAudioPlayer player;

    player.PlayStimulus(same);
    player.PlayStimulus(same);
    EXPECT_EQ(player.counters().streamsOpened, 1u);
    const Clock::time_point start = Clock::now();
    player.PlayStimulus(otherRate);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(player.counters().streamsOpened, 2u);
    player.PlayStimulus(stereo);
    EXPECT_EQ(player.counters().streamsOpened, 3u);
    EXPECT_EQ(player.counters().sounds, 4u);
}

TEST_F(RealAudio, ServerGoneEndsThePlayWithAnErrorAndItsReturnIsFound) {
    const testaudio::TempFolder serverFolder;
    Samples sound;
    const std::string longSound = writeNoise("long.wav", 3.0, 6, sound);
    const std::string shortSound = writeNoise("short.wav", 0.1, 7, sound);
    auto server = std::make_unique<testaudio::SoundServer>(serverFolder.path(), m_rate);
    PortAudioPlayer player;
    player.PlayStimulus(shortSound);

    auto killer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(300ms);
        server->kill();
    });
    try {
        player.PlayStimulus(longSound);
        ADD_FAILURE() << "no error although the server was gone";
    } catch (const PlayError& error) {
        EXPECT_NE(
            std::string(error.what()).find("Cannot play \"" + longSound + "\": the sound output"),
            std::string::npos)
            << error.what();
    }
    killer.get();

    server.reset();
    server = std::make_unique<testaudio::SoundServer>(serverFolder.path(), m_rate);
    EXPECT_NO_THROW(player.PlayStimulus(shortSound));
}

} // namespace
} // namespace sonmira::media
