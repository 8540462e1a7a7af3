// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VerificationText.h"

#include <gtest/gtest.h>

namespace sonmira::verify {
namespace {

// Both sounds arrive unchanged and the gap is exact (a gapError of 0), so trials built here differ
// only in their onset latency. Every other field keeps HeardTrial's defaults.
HeardTrial exactTrial(double latencyMs) {
    HeardTrial trial;
    trial.first.arrival = Arrival::Unchanged;
    trial.second.arrival = Arrival::Unchanged;
    trial.gapError = 0;
    trial.onsetLatencyMs = latencyMs;
    return trial;
}

// Every summary line below closes with this output's name, rate, format and volume text. The
// channel count of 1 is not printed in the summary.
const OutputDescription kOutput{"testsink", 48000, 1, "s16le", "100 %"};

// The first call also opens the output: its latency would put the stream's opening into the
// figure a methods section quotes.
TEST(VerificationSummary, OnsetLatencyLeavesOutTheFirstTrial) {
    // Worked: the first trial's 480 ms is left out. The other three (119.60, 119.62 and 119.58)
    // average 119.60 ms, and their spread rounds to an SD of 0.02 ms. Four trials count as 8
    // sounds and 4 gaps.
    const std::vector<HeardTrial> trials{exactTrial(480.0), exactTrial(119.60), exactTrial(119.62),
                                         exactTrial(119.58)};
    EXPECT_EQ(summaryLine(trials, kOutput),
              "8 sounds, 8 unchanged; 4 gaps, 4 exact to the frame; onset latency 119.6 ms, SD "
              "0.02 ms; output: testsink, 48000 Hz, s16le, volume 100 %");
}

// With a single trial nothing is left out, so its 130 ms stands alone and the SD prints as 0.00.
TEST(VerificationSummary, ASingleTrialStillHasItsLatency) {
    EXPECT_EQ(summaryLine({exactTrial(130.0)}, kOutput),
              "2 sounds, 2 unchanged; 1 gaps, 1 exact to the frame; onset latency 130.0 ms, SD "
              "0.00 ms; output: testsink, 48000 Hz, s16le, volume 100 %");
}

TEST(VerificationCauses, NameTheMonoOutputInTheSingular) {
    HeardTrial trial = exactTrial(120.0);
    trial.first.file = "stereo.wav";
    trial.first.arrival = Arrival::Remixed;
    // The stereo file's 2 channels against the output's 1 give the remix cause, and one channel is
    // worded in the singular.
    const std::map<std::string, ExpectedSound> sounds{{"stereo.wav", {48000, 2, std::nullopt}},
                                                      {"", {48000, 1, std::nullopt}}};
    EXPECT_EQ(causes({trial}, sounds, kOutput),
              std::vector<std::string>{"remixed: the output has 1 channel, the sounds 2"});
}

TEST(VerificationCauses, SilentAndMutedSoundsAreNamedSo) {
    HeardTrial trial = exactTrial(120.0);
    // Fields in aggregate order: file, arrival, then the rest. Resetting gapError leaves this
    // trial with no gap to judge.
    trial.first = {"silence.wav", Arrival::Silent, std::nullopt, 0, 1.0, 0};
    trial.second = {"a.wav", Arrival::Muted, std::nullopt, 0, 1.0, 0};
    trial.gapError.reset();
    const std::map<std::string, ExpectedSound> sounds{{"silence.wav", {48000, 1, Signal{}}},
                                                      {"a.wav", {48000, 1, Signal{}}}};
    const OutputDescription muted{"testsink", 48000, 1, "s16le", "100 %, muted"};
    // A muted output names the muted sounds by trial, but the all-silence file cannot be verified
    // whatever arrived. Both causes come in this order.
    EXPECT_EQ(causes({trial}, sounds, muted),
              (std::vector<std::string>{
                  "muted: nothing reached the recording while the output or the program's "
                  "stream was muted (volume 100 %, muted): trial 0",
                  "cannot be verified: silence.wav holds only silence, which no recording tells "
                  "from the silence around it (trial 0)"}));
    // One sound that cannot be verified is enough for the trials as a whole not to count as
    // verified.
    EXPECT_FALSE(verified({trial}));
}

} // namespace
} // namespace sonmira::verify
