// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/SoundFinder.h"
#include "tools/verify/TrialAnalysis.h"
#include "tools/verify/VerificationText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <random>

namespace sonmira::verify {
namespace {

constexpr int kRate = 1000;

// Noise that is never exactly zero, so that only silence made on purpose is silent.
Signal noise(std::size_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(1, 8000);
    Signal signal;
    for (std::size_t i = 0; i < frames; ++i)
        signal.samples.push_back((random() & 1U) ? value(random) : -value(random));
    return signal;
}

Signal silence(std::size_t frames) {
    return Signal{1, std::vector<double>(frames, 0.0)};
}

Signal joined(std::initializer_list<Signal> parts) {
    Signal all;
    for (const Signal& part : parts)
        all.samples.insert(all.samples.end(), part.samples.begin(), part.samples.end());
    return all;
}

Signal scaled(Signal signal, double factor) {
    for (double& sample : signal.samples)
        sample = std::round(sample * factor);
    return signal;
}

TEST(SoundFinder, FindsARepeatedSoundOnceForEverySearchFromThePreviousFind) {
    const Signal a = noise(200, 1);
    const Signal recording = joined({silence(50), a, silence(100), a, silence(30)});
    const auto first = findExact(recording, a, 0);
    ASSERT_EQ(first, 50u);
    EXPECT_EQ(findExact(recording, a, *first + a.frames()), 350u);
    EXPECT_EQ(findExact(recording, a, 351), std::nullopt);
}

TEST(SoundFinder, PlacesASoundWithSilentEdgesByItsCoreAndFindsSilenceInside) {
    const Signal sound =
        joined({silence(20), noise(100, 2), silence(40), noise(100, 3), silence(10)});
    const SilentEdges edges = silentEdges(sound);
    EXPECT_EQ(edges.leading, 20u);
    EXPECT_EQ(edges.trailing, 10u);
    // The silence around the sound in the recording is longer than the sound's own edges.
    const Signal recording = joined({silence(500), sound, silence(300)});
    EXPECT_EQ(findExact(recording, sound, 0), 500u);
    EXPECT_EQ(findExact(recording, sound, 0, 499), std::nullopt);
}

TEST(SoundFinder, ASilentSoundIsNeverFound) {
    const Signal recording = joined({silence(100), noise(50, 4)});
    EXPECT_EQ(findExact(recording, silence(10), 0), std::nullopt);
    EXPECT_EQ(silentEdges(silence(10)).leading, 10u);
}

TEST(SoundFinder, SilenceInsertedInsideASoundIsMeasured) {
    const Signal a = noise(300, 5);
    const Signal opening{1, {a.samples.begin(), a.samples.begin() + 120}};
    const Signal rest{1, {a.samples.begin() + 120, a.samples.end()}};
    const Signal recording = joined({silence(40), opening, silence(25), rest, silence(40)});
    EXPECT_EQ(findExact(recording, a, 0), std::nullopt);
    const auto place = findOpening(recording, a, 32, 0);
    ASSERT_EQ(place, 40u);
    const auto inserted = findInsertedSilence(recording, a, *place, 100);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->frames, 25u);
    EXPECT_EQ(inserted->stretches, 1u);
    EXPECT_EQ(inserted->end, 40u + 300u + 25u);
    // Longer than the longest stretch taken for an inserted one: the sound was cut off.
    EXPECT_FALSE(findInsertedSilence(recording, a, *place, 20));
}

TEST(SoundFinder, AScaledSoundIsLocatedAndItsFactorFitted) {
    const Signal a = noise(400, 6);
    const Signal recording = joined({silence(123), scaled(a, 0.125), silence(200)});
    EXPECT_EQ(findExact(recording, a, 0), std::nullopt);
    const auto place = locateByCorrelation(recording, a, 0, 300);
    ASSERT_EQ(place, 123u);
    const auto fit = fitScale(recording, a, *place);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->factor, 0.125, 1e-4);
    EXPECT_LT(fit->residual, 0.01);
}

// The analysis of whole pairs on a recording made by hand: a player that reports no moments
// (rate 0), so every sound is placed by the search alone.
class Analysis : public ::testing::Test {
protected:
    Analysis() {
        m_sounds["a.wav"] = {kRate, 1, noise(200, 7)};
        m_sounds["b.wav"] = {kRate, 1, noise(150, 8)};
    }

    const Signal& sound(const std::string& name) { return *m_sounds.at(name).samples; }

    std::vector<HeardTrial> analyseRecording(const Signal& recording,
                                             const std::vector<PairRecord>& pairs) {
        return analyse(Recording{recording, kRate, {}}, m_sounds, pairs);
    }

    std::map<std::string, ExpectedSound> m_sounds;
};

TEST_F(Analysis, SameSamePairsAndGapsExactToTheFrame) {
    // Isi 100 ms at 1000 Hz: 100 frames.
    const Signal recording =
        joined({silence(70), sound("a.wav"), silence(100), sound("a.wav"), silence(500),
                sound("b.wav"), silence(100), sound("a.wav"), silence(300)});
    const auto trials = analyseRecording(
        recording, {{"a.wav", "a.wav", 100, {}, {}}, {"b.wav", "a.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 2u);
    for (const HeardTrial& trial : trials) {
        EXPECT_EQ(trial.first.arrival, Arrival::Unchanged);
        EXPECT_EQ(trial.second.arrival, Arrival::Unchanged);
        EXPECT_EQ(trial.gapError, 0);
    }
    EXPECT_EQ(trials[0].first.place, 70u);
    EXPECT_EQ(trials[0].second.place, 370u);
    EXPECT_EQ(trials[1].first.place, 1070u);
}

TEST_F(Analysis, AGapOneFrameLongIsOneFrameOff) {
    const Signal recording =
        joined({silence(70), sound("a.wav"), silence(101), sound("b.wav"), silence(300)});
    const auto trials = analyseRecording(recording, {{"a.wav", "b.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].second.arrival, Arrival::Unchanged);
    EXPECT_EQ(trials[0].gapError, 1);
}

TEST_F(Analysis, AMissingSoundIsNotTakenFromALaterTrialThatRepeatsIt) {
    // The first trial's second a.wav never came; the next trial's a.wav is more than a
    // second after where it should have been, as the break after every trial puts it.
    const Signal recording = joined({silence(70), sound("b.wav"), silence(1500), sound("a.wav"),
                                     silence(100), sound("b.wav"), silence(300)});
    const auto trials = analyseRecording(
        recording, {{"b.wav", "a.wav", 100, {}, {}}, {"a.wav", "b.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_EQ(trials[0].second.arrival, Arrival::Missing);
    EXPECT_EQ(trials[0].gapError, std::nullopt);
    EXPECT_EQ(trials[1].first.arrival, Arrival::Unchanged);
    EXPECT_EQ(trials[1].gapError, 0);
}

TEST_F(Analysis, AFirstSoundIsLookedForFromItsPairsCallOnly) {
    // One frame a millisecond from t0. Trial 0's b.wav arrived with silence inside it, so it
    // is not there whole; the b.wav of trial 1, three seconds later, must not be taken for it.
    const Signal& b = sound("b.wav");
    const Signal broken =
        joined({Signal{1, {b.samples.begin(), b.samples.begin() + 60}}, silence(700),
                Signal{1, {b.samples.begin() + 60, b.samples.end()}}});
    const Signal recording =
        joined({silence(300), broken, silence(100), sound("a.wav"), silence(2000), sound("b.wav"),
                silence(100), sound("a.wav"), silence(300)});
    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    const Recording timed{recording, kRate, [t0](std::size_t frame) {
                              return t0 + std::chrono::milliseconds(frame);
                          }};
    const auto trials =
        analyse(timed, m_sounds,
                {{"b.wav", "a.wav", 100, t0 + std::chrono::milliseconds(200), {}},
                 {"b.wav", "a.wav", 100, t0 + std::chrono::milliseconds(3300), {}}});
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_NE(trials[0].first.arrival, Arrival::Unchanged);
    EXPECT_EQ(trials[1].first.arrival, Arrival::Unchanged);
    EXPECT_EQ(trials[1].first.place, 300u + broken.frames() + 100u + 200u + 2000u);
    EXPECT_EQ(trials[1].gapError, 0);
    // From the call at 3300 ms to the first frame at the monitor, 3450 ms.
    EXPECT_NEAR(*trials[1].onsetLatencyMs, 150.0, 1e-6);
}

TEST_F(Analysis, AnUnderrunInASecondSoundsOpeningAfterALengthenedGapIsNamed) {
    // The gap 300 frames longer than asked, then silence 5 frames into b.wav.
    const Signal& b = sound("b.wav");
    const Signal recording =
        joined({silence(70), sound("a.wav"), silence(400),
                Signal{1, {b.samples.begin(), b.samples.begin() + 5}}, silence(80),
                Signal{1, {b.samples.begin() + 5, b.samples.end()}}, silence(300)});
    const auto trials = analyseRecording(recording, {{"a.wav", "b.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].second.arrival, Arrival::SilenceInserted);
    EXPECT_EQ(trials[0].second.insertedFrames, 80u);
    EXPECT_EQ(trials[0].gapError, 300);
}

TEST_F(Analysis, EverySoundScaledByOneFactor) {
    const Signal recording = joined({silence(70), scaled(sound("a.wav"), 0.125), silence(100),
                                     scaled(sound("b.wav"), 0.125), silence(300)});
    const auto trials = analyseRecording(recording, {{"a.wav", "b.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].first.arrival, Arrival::Scaled);
    EXPECT_EQ(trials[0].second.arrival, Arrival::Scaled);
    EXPECT_NEAR(trials[0].first.factor, 0.125, 1e-3);
    EXPECT_EQ(trials[0].gapError, 0);
}

TEST_F(Analysis, AnAllSilentSoundIsNotTakenForFoundOrMissing) {
    m_sounds["silent.wav"] = {kRate, 1, silence(100)};
    const Signal recording = joined({silence(300), sound("a.wav"), silence(300)});
    const auto trials = analyseRecording(recording, {{"silent.wav", "a.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].first.arrival, Arrival::Silent);
    EXPECT_EQ(trials[0].first.place, std::nullopt);
    EXPECT_EQ(trials[0].second.arrival, Arrival::Unchanged);
    EXPECT_EQ(trials[0].gapError, std::nullopt);
}

TEST_F(Analysis, AtALowVolumeEverySoundIsScaledByThatVolume) {
    // 14 %: a factor of 0.14^3, the samples truncated as an integer output's mixer does; what
    // is left is little more than the rounding.
    const double factor = 0.14 * 0.14 * 0.14;
    const auto truncated = [factor](const Signal& sound) {
        Signal signal = sound;
        for (double& sample : signal.samples)
            sample = std::floor(sample * factor);
        return signal;
    };
    const Signal recording =
        joined({silence(2000), truncated(sound("a.wav")), silence(100), truncated(sound("b.wav")),
                silence(2000), truncated(sound("b.wav")), silence(100), truncated(sound("a.wav")),
                silence(300)});
    const auto trials = analyseRecording(
        recording, {{"a.wav", "b.wav", 100, {}, {}}, {"b.wav", "a.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 2u);
    for (const HeardTrial& trial : trials) {
        EXPECT_EQ(trial.first.arrival, Arrival::Scaled);
        EXPECT_EQ(trial.second.arrival, Arrival::Scaled);
        EXPECT_EQ(trial.gapError, 0);
    }
    const OutputDescription output{"testsink", kRate, 1, "s16le", "14 %"};
    const auto lines = causes(trials, m_sounds, output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("every sound scaled by 0.0027: volume 14 %, -51."))
        << lines[0];
}

TEST_F(Analysis, SoundsOfAnotherRateOrChannelCountAreNotCompared) {
    m_sounds["fast.wav"] = {2 * kRate, 1, noise(100, 9)};
    m_sounds["stereo.wav"] = {kRate, 2, Signal{2, noise(200, 10).samples}};
    const auto trials = analyseRecording(joined({silence(100), sound("a.wav")}),
                                         {{"fast.wav", "stereo.wav", 100, {}, {}}});
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].first.arrival, Arrival::Resampled);
    EXPECT_EQ(trials[0].second.arrival, Arrival::Remixed);
}

// Rates at which a hundredth of a second, or any other span the search allows, holds no
// frame. Every search must still stay within the recording: the sounds lie at its very end,
// and the last one is there only scaled, so that each search runs to the end.
struct SlowRate {
    const char* name;
    int rate;
};

class AnalysisAtSlowRates : public ::testing::TestWithParam<SlowRate> {};

TEST_P(AnalysisAtSlowRates, FindsEverySoundWithinTheRecording) {
    const int rate = GetParam().rate;
    std::map<std::string, ExpectedSound> sounds{{"a.wav", {rate, 1, noise(40, 11)}},
                                                {"b.wav", {rate, 1, noise(30, 12)}}};
    const Signal& a = *sounds.at("a.wav").samples;
    const Signal& b = *sounds.at("b.wav").samples;
    // Isi 1000 ms: `rate` frames. Each pair is called a frame or two before its first sound.
    const auto isi = static_cast<std::size_t>(rate);
    const Signal recording =
        joined({silence(5), a, silence(isi), b, silence(3), a, silence(isi), scaled(b, 0.5)});
    const auto t0 = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    const auto frameTime = [t0, rate](std::size_t frame) {
        return t0 + std::chrono::microseconds(static_cast<std::int64_t>(frame) * 1'000'000 / rate);
    };
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "with moments" : "without moments");
        const Recording heard{
            recording, rate,
            timed ? std::function(frameTime)
                  : std::function<std::chrono::steady_clock::time_point(std::size_t)>()};
        const auto trials =
            analyse(heard, sounds,
                    {{"a.wav", "b.wav", 1000, frameTime(4), {}},
                     {"a.wav", "b.wav", 1000, frameTime(5 + 40 + isi + 30 + 2), {}}});
        ASSERT_EQ(trials.size(), 2u);
        EXPECT_EQ(trials[0].first.arrival, Arrival::Unchanged);
        EXPECT_EQ(trials[0].second.arrival, Arrival::Unchanged);
        EXPECT_EQ(trials[0].gapError, 0);
        EXPECT_EQ(trials[1].first.place, 5 + 40 + isi + 30 + 3);
        EXPECT_EQ(trials[1].second.arrival, Arrival::Scaled);
        EXPECT_EQ(trials[1].second.place, recording.frames() - 30);
    }
    // A sound that is nowhere, sought from the recording's last frame.
    EXPECT_EQ(findOpening(recording, noise(10, 13), 0, recording.frames() - 1), std::nullopt);
    EXPECT_EQ(findExact(recording, a, recording.frames()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(OutputRates, AnalysisAtSlowRates,
                         ::testing::Values(SlowRate{"OneHertz", 1}, SlowRate{"EightHertz", 8},
                                           SlowRate{"FortyNineHertz", 49},
                                           SlowRate{"FiftyHertz", 50},
                                           SlowRate{"NinetyNineHertz", 99},
                                           SlowRate{"HundredHertz", 100}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace sonmira::verify
