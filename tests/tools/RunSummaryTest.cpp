// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/RunSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonmira::report {
namespace {

struct Trial {
    // Index into the names table in runOf, so it must be 0 to 3; 0 and 2 are same pairs, 1 and 3
    // different pairs.
    std::int64_t pair;
    // Answer code: 1 is counted as answering "different", 0 as "same", and -1 as no answer, as the
    // tests below expect.
    int response;
};

// Pairs 0 and 2 are "same" (equal names), 1 and 3 "different".
Run runOf(const std::vector<Trial>& trials) {
    const std::string names[][2] = {
        {"a.wav", "a.wav"}, {"a.wav", "b.wav"}, {"c.wav", "c.wav"}, {"c.wav", "d.wav"}};
    Run run{1, "S", {}};
    for (const Trial& trial : trials) {
        const auto& pairNames = names[trial.pair];
        // The record's first two values come from how many records exist already, so the trials'
        // order in the vector is their order in the run.
        run.records.push_back(TrialRecord{run.records.size() + 4,
                                          static_cast<std::int64_t>(run.records.size()), trial.pair,
                                          0, pairNames[0], pairNames[1], trial.response});
    }
    return run;
}

TEST(RunSummary, CountsHitsAndFalseAlarmsByWhetherTheNamesDiffer) {
    const RunSummary summary =
        summarise(runOf({{0, 0}, {1, 1}, {2, 1}, {3, 1}, {1, 1}, {0, 0}, {3, 0}, {2, 0}}));
    EXPECT_EQ(summary.trials, 8);
    EXPECT_EQ(summary.answered, 8);
    EXPECT_EQ(summary.unanswered, 0);
    EXPECT_EQ(summary.stoppedReason, "");
    EXPECT_DOUBLE_EQ(*summary.hitRate, 0.75);
    EXPECT_DOUBLE_EQ(*summary.falseAlarmRate, 0.25);
    EXPECT_DOUBLE_EQ(*summary.percentCorrect, 75.0);
    ASSERT_TRUE(summary.sensitivity);
    // Neither rate is 0 or 1, so neither is corrected.
    EXPECT_FALSE(summary.sensitivity->hit.corrected);
    EXPECT_FALSE(summary.sensitivity->falseAlarm.corrected);
    // At equal rates the differencing model needs the larger d', as in every row of kFigures.
    EXPECT_GT(summary.sensitivity->differencing.dPrime,
              summary.sensitivity->independentObservation);
}

TEST(RunSummary, CorrectsOnlyTheRatesOfZeroOrOne) {
    // Hits are 2 of 2, a raw rate of 1, so the rate becomes (2 + 0.5) / (2 + 1). False alarms are
    // 1 of 2, which stays 0.5.
    const RunSummary summary = summarise(runOf({{1, 1}, {3, 1}, {0, 0}, {2, 1}}));
    ASSERT_TRUE(summary.sensitivity);
    EXPECT_TRUE(summary.sensitivity->hit.corrected);
    EXPECT_DOUBLE_EQ(summary.sensitivity->hit.raw, 1.0);
    EXPECT_DOUBLE_EQ(summary.sensitivity->hit.used, 2.5 / 3.0);
    EXPECT_FALSE(summary.sensitivity->falseAlarm.corrected);
    EXPECT_DOUBLE_EQ(summary.sensitivity->falseAlarm.used, 0.5);
}

TEST(RunSummary, LeavesUnansweredTrialsOutOfTheRates) {
    // Pair 1 answered "different" is a hit and pair 0 answered "different" is a false alarm. Pair
    // 3 has no answer, so only 2 are answered and 1 of them is correct.
    const RunSummary summary = summarise(runOf({{1, 1}, {0, 1}, {3, -1}}));
    EXPECT_EQ(summary.answered, 2);
    EXPECT_EQ(summary.unanswered, 1);
    EXPECT_EQ(summary.differentPairs.answered, 1);
    EXPECT_DOUBLE_EQ(*summary.percentCorrect, 50.0);
    EXPECT_EQ(summary.stoppedReason, "1 trial without an answer");
}

TEST(RunSummary, TellsAStoppedRunByItsLastRepetition) {
    struct Case {
        const char* name;
        std::vector<Trial> trials;
        std::string reason;
    };
    // With four distinct pairs, six trials leave a last repetition of only two pairs. The last
    // case is also short, but its unanswered trials are the reason given.
    const Case cases[] = {
        {"two whole repetitions", {{0, 0}, {1, 1}, {1, 1}, {0, 0}}, ""},
        {"half a repetition after a whole one",
         {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {1, 1}, {0, 0}},
         "last repetition has 2 of 4 pairs"},
        {"no trials", {}, ""},
        {"unanswered trials count first", {{0, 0}, {1, -1}, {1, -1}}, "2 trials without an answer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summarise(runOf(c.trials)).stoppedReason, c.reason) << c.name;
    }
}

TEST(RunSummary, NeedsBothKindsOfPairForSensitivity) {
    // With no same pair there is no false-alarm rate, so no sensitivity.
    const RunSummary onlyDifferent = summarise(runOf({{1, 1}, {3, 0}}));
    EXPECT_TRUE(onlyDifferent.hitRate);
    EXPECT_FALSE(onlyDifferent.falseAlarmRate);
    EXPECT_FALSE(onlyDifferent.sensitivity);

    // The only trial has no answer, so there is nothing to take a percentage of.
    const RunSummary unanswered = summarise(runOf({{0, -1}}));
    EXPECT_FALSE(unanswered.percentCorrect);
    EXPECT_FALSE(unanswered.sensitivity);
}

TEST(RunSummary, SummarisesPairsInPairOrder) {
    // Pair 3 is met first, yet it comes second: the order is by pair number. Pair 0's unanswered
    // trial counts in trials but not in answered.
    const std::vector<PairSummary> pairs =
        summarisePairs(runOf({{3, 1}, {0, 0}, {3, 0}, {0, -1}, {3, 1}}));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].pair, 0);
    EXPECT_TRUE(pairs[0].same);
    EXPECT_EQ(pairs[0].trials, 2);
    EXPECT_EQ(pairs[0].answers.answered, 1);
    EXPECT_EQ(pairs[0].answers.different, 0);
    EXPECT_EQ(pairs[1].pair, 3);
    EXPECT_FALSE(pairs[1].same);
    EXPECT_EQ(pairs[1].answers.answered, 3);
    EXPECT_EQ(pairs[1].answers.different, 2);
}

} // namespace
} // namespace sonmira::report
