// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/placement/SoundPlacement.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "setup/PlaybackText.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OnsetAgreement.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace sonmira::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

// What the program says of a pair, one line each, as the trial loop writes it.
std::string notes(const PairTiming& timing, const std::string& first, const std::string& second,
                  std::uint32_t isiMs) {
    std::string said;
    for (const std::string& note : setup::playbackNotes(timing, first, second, isiMs))
        said += "sonmira: " + note + "\n";
    return said;
}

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

    // A noise burst of `seconds` at the sink's rate, mono as the sink is, in a file of
    // `encoding` (16-bit by default); `samples` are the 16-bit values the sink must receive.
    std::string writeNoise(const std::string& name, double seconds, std::uint32_t seed,
                           Samples& samples, int encoding = SF_FORMAT_PCM_16) const {
        samples = testaudio::noise(static_cast<std::size_t>(seconds * m_rate), seed);
        const std::string path = m_folder / name;
        if (encoding == SF_FORMAT_FLOAT) {
            // libsndfile writes 16-bit values into a float file unscaled.
            std::vector<float> fractions;
            for (const std::int16_t sample : samples)
                fractions.push_back(static_cast<float>(sample) / 32768.0f);
            testaudio::writeSound(path, m_rate, 1, SF_FORMAT_WAV | encoding, fractions);
        } else {
            testaudio::writeSound(path, m_rate, 1, SF_FORMAT_WAV | encoding, samples);
        }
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

    struct PairTake {
        std::optional<std::int64_t> gap; // as pairGap gives it
        PortAudioPlayer::Counters counters;
    };
    // Plays `pair` as the trial loop does, through `player`, with `isiMs` between its sounds.
    PairTake playPair(PortAudioPlayer& player, const NoisePair& pair, std::uint32_t isiMs) const {
        PairTake take;
        const Samples recording = record([&] {
            player.playPair(pair.firstPath, isiMs, pair.secondPath);
            take.counters = player.counters();
        });
        take.gap = pairGap(recording, pair.first, pair.second);
        return take;
    }

    int m_rate = 0;
    testing::TempFolder m_folder;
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

// The two sounds of a pair in files of different sample types: one stream carries both, so
// the gap is exact and every sample reaches the 16-bit sink unchanged.
struct EncodingPair {
    const char* name;
    int first;
    int second;
};

class RealAudioPair : public RealAudio, public ::testing::WithParamInterface<EncodingPair> {};

TEST_P(RealAudioPair, SilenceBetweenThePairIsTheIsiToTheSample) {
    const EncodingPair& c = GetParam();
    NoisePair pair;
    pair.firstPath = writeNoise("first.wav", 0.2, 2, pair.first, c.first);
    pair.secondPath = writeNoise("second.wav", 0.2, 3, pair.second, c.second);
    // A machine busy enough to hold up the sound server's threads makes it run out of samples
    // now and then, inside a sound or in the gap, which says nothing about the pair we handed
    // over: such attempts are left out, and one of a few must be exact. The server does not
    // always tell (no underrun reaches us), so a wrong gap alone does not fail at once.
    std::string gaps;
    for (int attempt = 0; attempt < 5; ++attempt) {
        PortAudioPlayer player;
        const PairTake take = playPair(player, pair, 100);
        if (!take.gap || take.counters.gapsStretched > 0) {
            gaps += " (the server ran out of samples)";
            continue;
        }
        EXPECT_EQ(take.counters.pairsApart, 0u);
        EXPECT_EQ(take.counters.streamsOpened, 1u);
        if (*take.gap == m_rate / 10)
            return;
        gaps += " " + std::to_string(*take.gap);
    }
    FAIL() << "gaps of" << gaps << " samples, none of " << m_rate / 10;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RealAudioPair,
    ::testing::Values(EncodingPair{"Pcm16", SF_FORMAT_PCM_16, SF_FORMAT_PCM_16},
                      EncodingPair{"Pcm16ThenPcm24", SF_FORMAT_PCM_16, SF_FORMAT_PCM_24},
                      EncodingPair{"Pcm16ThenFloat", SF_FORMAT_PCM_16, SF_FORMAT_FLOAT},
                      EncodingPair{"FloatThenPcm24", SF_FORMAT_FLOAT, SF_FORMAT_PCM_24}),
    [](const ::testing::TestParamInfo<EncodingPair>& row) { return row.param.name; });

double msSince(Clock::time_point origin, Clock::time_point moment) {
    return std::chrono::duration<double, std::milli>(moment - origin).count();
}

// What a pair call said of a pair, as a log row would hold it; nobody clicks here (response
// times are bench-timing's), so the click is put at the second's end.
testaudio::LoggedTrial logged(const std::string& first, const std::string& second,
                              const PairTiming& timing, Clock::time_point origin) {
    return {first,
            second,
            msSince(origin, timing.firstOnset),
            msSince(origin, timing.secondOnset),
            msSince(origin, timing.secondEnd),
            timing.gapFrames,
            msSince(origin, timing.secondEnd),
            timing.late,
            timing.underruns};
}

// The timing a pair call returns against what its own server's monitor recorded, over a few
// pairs at a rate, with a pause that divides into frames or not.
struct TimingCase {
    const char* name;
    int rate;
    std::uint32_t isiMs;
    std::int64_t isiFrames; // round(Isi x rate / 1000), worked out by hand
    // How far onsets of different pairs may stray from the recording. Through the ALSA pulse
    // plugin at 44.1 kHz the callbacks the frames are tied to follow the server's reads less
    // closely, and the tie wanders by several milliseconds (bench-timing's accuracy batch);
    // a pair's own two onsets stay exact.
    double onsetToleranceMs;
};

class RealAudioTiming : public RealAudio, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(RealAudioTiming, PairTimingAgreesWithTheRecording) {
    const TimingCase& c = GetParam();
    constexpr int kPairs = 4;
    const testing::TempFolder serverFolder;
    const testaudio::SoundServer server(serverFolder.path(), c.rate);
    std::map<std::string, Samples> sounds;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < 2 * kPairs; ++i) {
        const std::string name = m_folder / ("t" + std::to_string(i) + ".wav");
        // Lengths that do not divide into milliseconds either.
        sounds[name] = testaudio::noise(static_cast<std::size_t>(c.rate / 12) + 7 * i, 20 + i);
        testaudio::writeSound(name, c.rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sounds[name]);
        names.push_back(name);
    }
    // A machine busy enough to hold up the server makes it run dry now and then, which says
    // nothing of the timing given: such attempts are left out, the last one counts.
    std::string troubles;
    for (int attempt = 0; attempt < 3; ++attempt) {
        PortAudioPlayer player;
        std::vector<testaudio::LoggedTrial> trials;
        std::vector<PairTiming> timings;
        testaudio::MonitorRecorder recorder(c.rate);
        recorder.waitFor(static_cast<std::size_t>(c.rate / 10));
        const Clock::time_point origin = Clock::now();
        for (std::size_t pair = 0; pair < kPairs; ++pair) {
            const std::string& first = names[2 * pair];
            const std::string& second = names[2 * pair + 1];
            timings.push_back(player.playPair(first, c.isiMs, second));
            trials.push_back(logged(first, second, timings.back(), origin));
            std::this_thread::sleep_for(50ms);
        }
        recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(c.rate / 2));
        const Samples recording = recorder.stop();

        bool troubled = false;
        for (std::size_t pair = 0; pair < kPairs; ++pair) {
            const PairTiming& timing = timings[pair];
            EXPECT_EQ(timing.rate, c.rate);
            EXPECT_EQ(timing.isiFrames, c.isiFrames);
            // Both onsets on one tie: their distance is the frames between them, to the
            // nanosecond's rounding.
            const auto firstFrames = static_cast<std::int64_t>(sounds[names[2 * pair]].size());
            EXPECT_EQ(timing.secondOnset - timing.firstOnset,
                      spanOf(firstFrames + timing.gapFrames, c.rate));
            troubled = troubled || timing.late || timing.underruns > 0;
        }
        const testaudio::Agreement agreement =
            testaudio::compareWithRecording(trials, sounds, recording, recorder, origin, c.rate);
        // A server that runs dry inside itself does not always tell: the silence it inserted
        // shows only as a gap longer than the one handed over.
        if (troubled || agreement.found < kPairs || agreement.gapsExact < kPairs) {
            troubles += "\n  " + std::to_string(agreement.found) + " pairs heard whole, " +
                        std::to_string(agreement.gapsExact) +
                        " gaps as given, late or underruns: " + (troubled ? "yes" : "no");
            continue;
        }
        EXPECT_LT(agreement.largestSpanErrorMs, 0.001);
        EXPECT_LT(agreement.largestOnsetErrorMs, c.onsetToleranceMs)
            << "offset " << agreement.offsetMs << " ms";
        return;
    }
    FAIL() << "no attempt was heard whole and on time:" << troubles;
}

INSTANTIATE_TEST_SUITE_P(Rates, RealAudioTiming,
                         ::testing::Values(TimingCase{"At48kHzIsi100", 48000, 100, 4800, 1.0},
                                           TimingCase{"At48kHzIsi333", 48000, 333, 15984, 1.0},
                                           TimingCase{"At44k1HzIsi333", 44100, 333, 14685, 10.0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RealAudio, PairPlacedBehindTheStreamSaysItWasLate) {
    Samples first, second;
    const std::string firstPath = writeNoise("late-first.wav", 0.1, 13, first);
    const std::string secondPath = writeNoise("late-second.wav", 0.1, 14, second);
    // A margin of less than nothing: every sound chained to the one before is placed on
    // frames the stream has rendered already, as when the thread was held up past the margin.
    PortAudioPlayer::Options options;
    options.placement.preparation = -1s;
    PortAudioPlayer player(options);
    ::testing::internal::CaptureStderr();
    const PairTiming placedAfresh = player.playPair(firstPath, 50, secondPath);
    const PairTiming chained = player.playPair(firstPath, 50, secondPath);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the player prints nothing";
    const std::string said = notes(chained, firstPath, secondPath, 50);

    EXPECT_FALSE(placedAfresh.late);
    EXPECT_TRUE(chained.late);
    EXPECT_GT(chained.firstLateFrames, 0);
    EXPECT_NE(said.find("\"" + firstPath + "\" started "), std::string::npos) << said;
    // Started late, the pair still keeps its gap.
    EXPECT_EQ(chained.gapFrames, chained.isiFrames);
}

TEST_F(RealAudio, FullScaleSixteenBitSamplesArriveUnchangedOnAFloatStream) {
    // Every 16-bit value, after a float sound has made the stream a float one.
    Samples floatSound;
    const std::string floating = writeNoise("float.wav", 0.1, 9, floatSound, SF_FORMAT_FLOAT);
    const Samples everyValue = testaudio::ramp(-32768, 32767);
    const std::string path = m_folder / "ramp.wav";
    testaudio::writeSound(path, m_rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, everyValue);
    PortAudioPlayer player;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Samples recording = record([&] { player.playPair(floating, 50, path); });
        if (testaudio::findExact(recording, everyValue)) {
            EXPECT_EQ(player.counters().streamsOpened, 1u);
            return;
        }
    }
    FAIL() << "the 16-bit values did not arrive unchanged in any attempt";
}

TEST_F(RealAudio, PairAtTwoRatesSaysSoNamingBothFilesAndTheGapMade) {
    Samples sound;
    const std::string here = writeNoise("here.wav", 0.1, 10, sound);
    const std::string otherRate = m_folder / "other-rate.wav";
    testaudio::writeSound(otherRate, m_rate / 2, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound);
    PortAudioPlayer player;

    ::testing::internal::CaptureStderr();
    const PairTiming timing = player.playPair(here, 100, otherRate);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the player prints nothing";
    const std::string said = notes(timing, here, otherRate, 100);

    // Each onset on its own stream's clock; the gap as measured, in frames of the second.
    EXPECT_EQ(timing.rate, m_rate / 2);
    EXPECT_EQ(timing.isiFrames, m_rate / 20);
    EXPECT_GE(timing.gapFrames, timing.isiFrames);
    EXPECT_GT(timing.secondOnset, timing.firstOnset);
    EXPECT_EQ(player.counters().pairsApart, 1u);
    EXPECT_EQ(player.counters().sounds, 2u);
    EXPECT_NE(said.find("\"" + here + "\" and \"" + otherRate +
                        "\" cannot play on one output stream (rates of " + std::to_string(m_rate) +
                        " Hz and " + std::to_string(m_rate / 2) +
                        " Hz): the gap between them was "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" ms, not 100 ms\n"), std::string::npos) << said;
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

TEST_F(RealAudio, OutputIsReopenedOnlyForARateOrChannelCountOrASampleTypeItLacks) {
    Samples sound;
    const std::string same = writeNoise("same.wav", 0.1, 5, sound);
    const std::string deeper = writeNoise("deeper.wav", 0.1, 5, sound, SF_FORMAT_PCM_24);
    const std::string floating = writeNoise("float.wav", 0.1, 5, sound, SF_FORMAT_FLOAT);
    const std::string otherRate = m_folder / "other-rate.wav";
    testaudio::writeSound(otherRate, m_rate / 2, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound);
    const std::string stereo = m_folder / "stereo.wav";
    testaudio::writeSound(stereo, m_rate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sound);
    PortAudioPlayer player;

    player.PlayStimulus(same);
    player.PlayStimulus(same);
    player.PlayStimulus(deeper);
    EXPECT_EQ(player.counters().streamsOpened, 1u);
    // An integer stream cannot hold float samples; the float one then holds all three.
    player.PlayStimulus(floating);
    player.PlayStimulus(same);
    player.PlayStimulus(deeper);
    EXPECT_EQ(player.counters().streamsOpened, 2u);
    const Clock::time_point start = Clock::now();
    player.PlayStimulus(otherRate);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(player.counters().streamsOpened, 3u);
    player.PlayStimulus(stereo);
    EXPECT_EQ(player.counters().streamsOpened, 4u);
    EXPECT_EQ(player.counters().sounds, 8u);
}

TEST_F(RealAudio, ServerGoneEndsThePlayWithAnErrorAndItsReturnIsFound) {
    const testing::TempFolder serverFolder;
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

// As a desktop restarts its sound server after an update, or a USB device is unplugged and
// plugged back between trials.
TEST_F(RealAudio, ServerRestartedWhileIdleCostsTheNextSoundNothing) {
    const testing::TempFolder serverFolder;
    Samples sound;
    const std::string path = writeNoise("after-restart.wav", 0.2, 11, sound);
    auto server = std::make_unique<testaudio::SoundServer>(serverFolder.path(), m_rate);
    PortAudioPlayer player;
    player.PlayStimulus(path);

    server.reset();
    server = std::make_unique<testaudio::SoundServer>(serverFolder.path(), m_rate);
    std::this_thread::sleep_for(200ms);

    const Samples recording = record([&] { EXPECT_NO_THROW(player.PlayStimulus(path)); });
    EXPECT_TRUE(testaudio::findStart(recording, sound, 256).has_value());
    EXPECT_EQ(player.counters().streamsOpened, 2u);
}

TEST_F(RealAudio, ServerGoneWhileIdleSaysTheOutputWentAway) {
    const testing::TempFolder serverFolder;
    Samples sound;
    const std::string path = writeNoise("short.wav", 0.1, 12, sound);
    auto server = std::make_unique<testaudio::SoundServer>(serverFolder.path(), m_rate);
    PortAudioPlayer player;
    player.PlayStimulus(path);

    server->kill();
    std::this_thread::sleep_for(200ms);
    try {
        player.PlayStimulus(path);
        ADD_FAILURE() << "no error although the server was gone";
    } catch (const PlayError& error) {
        EXPECT_EQ(error.reason(),
                  "the sound output failed while playing (the device or sound server went away)");
    }
}

} // namespace
} // namespace sonmira::media
