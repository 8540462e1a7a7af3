// SPDX-License-Identifier: GPL-3.0-or-later
// Cues a subject could answer instead of the difference under test. The fixtures in
// fixtures/cues are 450 ms, 500 Hz sines at 16 kHz, amplitude 0.25, with 5 ms raised-cosine
// ramps; each other file changes one thing: level-step.wav is 1 dB louder, length-step.wav
// 20 ms longer, click.wav has no ramps (and is at 510 Hz), dc-offset.wav carries a DC offset
// of 0.02 of full scale.
#include "tools/check/CheckCommand.h"
#include "tools/check/ExperimentCheck.h"
#include "tools/check/SoundCues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira::check {
namespace {

const std::string kCues = std::string(SONMIRA_TOOLS_FIXTURES) + "/cues/cues.ini";

std::vector<std::string> warnings(const ExperimentCheck& check) {
    std::vector<std::string> texts;
    for (const Finding& finding : check.findings) {
        EXPECT_EQ(finding.severity, Severity::Warning) << finding.text;
        texts.push_back(finding.text);
    }
    return texts;
}

TEST(StimulusCues, EachFixtureGivesItsOwnFindingAndNoOther) {
    EXPECT_EQ(warnings(checkExperiment(kCues)),
              (std::vector<std::string>{
                  "pair 3: \"click.wav\": starts and ends abruptly, reaching half its peak within "
                  "a millisecond without a ramp: it may click audibly",
                  "pair 4: \"dc-offset.wav\": a DC offset of 2.00 % of full scale (-34.0 dBFS): "
                  "its start and end step from or to it",
                  "pair 1: \"reference.wav\" and \"level-step.wav\" differ in level by 1.0 dB "
                  "(integrated loudness), more than 0.5 dB: the subject may answer the loudness",
                  "pair 2: \"reference.wav\" and \"length-step.wav\" differ in length by 20.0 ms, "
                  "more than 5.0 ms: the subject may answer the length",
              }));
}

TEST(StimulusCues, TolerancesDecideWhichDifferencesWarn) {
    struct Case {
        const char* name;
        CueTolerances tolerances;
        bool level;
        bool length;
    };
    const Case cases[] = {
        {"defaults", {}, true, true},
        {"1 dB step within 1.5 dB", {1.5, 5.0}, false, true},
        {"20 ms step within 25 ms", {0.5, 25.0}, true, false},
        {"just under both steps", {0.9, 19.0}, true, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts = warnings(checkExperiment(kCues, c.tolerances));
        const auto has = [&](const char* part) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
                return text.find(part) != std::string::npos;
            });
        };
        EXPECT_EQ(has("differ in level"), c.level) << c.name;
        EXPECT_EQ(has("differ in length"), c.length) << c.name;
    }
}

TEST(StimulusCues, MeasuresLevelLoudnessAndDcOffset) {
    const ExperimentCheck check = checkExperiment(kCues);
    const auto sound = [&](const std::string& name) {
        const auto at = std::find(check.soundNames.begin(), check.soundNames.end(), name);
        return check.sounds.at(static_cast<std::size_t>(at - check.soundNames.begin())).cues;
    };
    // A sine of amplitude 0.25 has an RMS of 0.25/sqrt(2): -15.05 dBFS, a little less with the
    // ramps.
    EXPECT_NEAR(*sound("reference.wav").rmsDbfs, -15.05, 0.1);
    EXPECT_NEAR(*sound("level-step.wav").rmsDbfs - *sound("reference.wav").rmsDbfs, 1.0, 0.01);
    EXPECT_NEAR(*sound("level-step.wav").loudnessLufs - *sound("reference.wav").loudnessLufs, 1.0,
                0.01);
    EXPECT_NEAR(sound("dc-offset.wav").dcOffset, 0.02, 1e-4);
    EXPECT_NEAR(sound("reference.wav").dcOffset, 0.0, 1e-4);
    EXPECT_FALSE(sound("reference.wav").abruptOnset || sound("reference.wav").abruptOffset);
}

TEST(StimulusCues, EdgesAndLoudnessOfGeneratedSignals) {
    constexpr int kRate = 48000;
    const auto sine = [](int frames, double amplitude) {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            samples[static_cast<std::size_t>(i)] =
                static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate));
        }
        return samples;
    };
    // Shorter than one 400 ms gating block: no integrated loudness.
    const SoundCues shortTone = measureCues(sine(kRate * 399 / 1000, 0.5), 1, kRate);
    EXPECT_FALSE(shortTone.loudnessLufs);
    EXPECT_TRUE(shortTone.abruptOnset);
    EXPECT_TRUE(shortTone.rmsDbfs);

    // A 997 Hz full-scale sine reads -3.01 LUFS by BS.1770's own calibration.
    std::vector<float> calibration(kRate);
    for (int i = 0; i < kRate; ++i) {
        calibration[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2 * std::numbers::pi * 997.0 * i / kRate));
    }
    EXPECT_NEAR(*measureCues(calibration, 1, kRate).loudnessLufs, -3.01, 0.05);

    // Silence has no level and no edges; a lone tail of quiet noise is below the click floor.
    const SoundCues silence = measureCues(std::vector<float>(kRate, 0.0F), 1, kRate);
    EXPECT_FALSE(silence.rmsDbfs);
    EXPECT_FALSE(silence.loudnessLufs);
    EXPECT_FALSE(silence.abruptOnset || silence.abruptOffset);
    EXPECT_FALSE(measureCues(sine(kRate / 2, 0.005), 1, kRate).abruptOffset);
}

TEST(StimulusCues, TheTableForOtherProgramsAndTheToleranceOptions) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runCheck({"--tsv", "--duration-tolerance", "25", kCues}, out, err), 0);
    std::vector<std::string> rows;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 6u) << out.str();
    EXPECT_TRUE(rows[0].starts_with("pair\tstim1\tstim2\tkind\tstim1_length_s\t")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with("\tlevel_difference_db\tlevel_measure\tlength_difference_ms"));
    EXPECT_TRUE(rows[2].starts_with("1\treference.wav\tlevel-step.wav\tdifferent\t0.450000\t"));
    EXPECT_TRUE(rows[3].ends_with("\tintegrated loudness\t20.000")) << rows[3];
    // Same pairs have no differences.
    EXPECT_TRUE(rows[1].ends_with("\t\t\t")) << rows[1];
    EXPECT_EQ(err.str().find("differ in length"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("warning: pair 1: \"reference.wav\" and \"level-step.wav\" differ"),
              std::string::npos)
        << err.str();
}

} // namespace
} // namespace sonmira::check
