// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ResponseTimes.h"

#include <gtest/gtest.h>

#include <vector>

namespace sonmira::report {
namespace {

// Expected values from R's quantile(x, p) (type 7), recomputed with Python's
// statistics.quantiles(x, n=4, method="inclusive").
TEST(ResponseTimes, QuantilesByType7) {
    // The values are passed unsorted, so the function must order them itself. With n values, type
    // 7 interpolates at h = (n - 1)p: for {250, 275.5} at p 0.25, h = 0.25 gives 250 + 0.25 × 25.5
    // = 256.375.
    struct Case {
        const char* name;
        std::vector<double> values;
        double p;
        double expected;
    };
    const Case cases[] = {
        {"one value", {620.40}, 0.25, 620.40},
        {"two values, median between", {250.00, 275.50}, 0.5, 262.75},
        {"two values, lower quartile", {250.00, 275.50}, 0.25, 256.375},
        {"three values, median the middle one", {301.25, 350.75, 298.00}, 0.5, 301.25},
        {"three values, lower quartile", {301.25, 350.75, 298.00}, 0.25, 299.625},
        {"three values, upper quartile", {301.25, 350.75, 298.00}, 0.75, 326.0},
        {"negative times", {-120.25, 610.00, 700.30}, 0.25, 244.875},
        {"six values, upper quartile", {301.25, 350.75, 298.0, 250.0, 275.5, 405.0}, 0.75, 338.375},
        {"p 0 the least", {3, 1, 2}, 0.0, 1},
        {"p 1 the most", {3, 1, 2}, 1.0, 3},
    };
    for (const Case& c : cases) {
        const auto value = quantileType7(c.values, c.p);
        ASSERT_TRUE(value) << c.name;
        EXPECT_NEAR(*value, c.expected, 1e-9) << c.name;
    }
    // An empty list has no quantile, so an empty optional comes back instead of a number.
    EXPECT_FALSE(quantileType7({}, 0.5));
}

TEST(ResponseTimes, OutcomesTakeDifferentAsTheDetectingAnswer) {
    struct Case {
        const char* name;
        const char* stim2;
        int response;
        std::optional<TrialOutcome> outcome;
    };
    const Case cases[] = {
        {"different pair, \"different\"", "b.wav", 1, TrialOutcome::Hit},
        {"different pair, \"same\"", "b.wav", 0, TrialOutcome::Miss},
        {"same pair, \"different\"", "a.wav", 1, TrialOutcome::FalseAlarm},
        {"same pair, \"same\"", "a.wav", 0, TrialOutcome::CorrectRejection},
        {"no answer", "a.wav", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The fields are line, num, pair, order, stim1, stim2 and response. The pair counts as
        // same exactly when stim2 equals "a.wav", stim1's name. Response 1 is a "different"
        // answer, 0 a "same" answer, and -1 no answer, which gives no outcome at all.
        const TrialRecord record{1, 0, 0, 0, "a.wav", c.stim2, c.response};
        EXPECT_EQ(outcomeOf(record), c.outcome) << c.name;
    }
}

TEST(ResponseTimes, SpreadsPerOutcomeAndCountsTheTiming) {
    // There are two hits, a correct rejection, a false alarm and one unanswered trial, which gets
    // no response time.
    const std::vector<TrialRecord> records = {{1, 0, 0, 0, "a", "b", 1},
                                              {2, 1, 0, 0, "a", "b", 1},
                                              {3, 2, 1, 0, "a", "a", 0},
                                              {4, 3, 1, 0, "a", "a", 1},
                                              {5, 4, 0, 0, "a", "b", -1}};
    std::vector<LogRow> rows(records.size());
    const double times[] = {300.0, 400.0, 350.0, 500.0, 0.0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].gapFrames = 22050;
        rows[i].isiFrames = 22050;
        if (records[i].response >= 0) {
            rows[i].rtOffsetMs = times[i];
        }
    }
    // This gap is one frame short of its 22050-frame interval, so only four of the five gaps count
    // as exact.
    rows[1].gapFrames = 22049;
    rows[3].late = true;
    rows[3].underruns = 3;
    std::vector<TimedTrial> trials;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        trials.push_back({&records[i], &rows[i]});
    }
    const auto spreads = responseTimes(trials);
    const TimeSpread& hits = spreads[static_cast<std::size_t>(TrialOutcome::Hit)];
    EXPECT_EQ(hits.n, 2u);
    // Type 7 on {300, 400} puts the quartiles at 325 and 375, so the interquartile range is 50.
    EXPECT_DOUBLE_EQ(*hits.median, 350.0);
    EXPECT_DOUBLE_EQ(*hits.interquartileRange(), 50.0);
    EXPECT_EQ(spreads[static_cast<std::size_t>(TrialOutcome::Miss)].n, 0u);
    EXPECT_FALSE(spreads[static_cast<std::size_t>(TrialOutcome::Miss)].median);
    EXPECT_DOUBLE_EQ(*correctMedian(trials), 350.0) << "hits 300, 400 and the rejection 350";

    const TimingCounts counts = timingCounts(trials);
    // Every trial, the unanswered one included, plays two sounds with one gap between them: 5
    // trials give 10 sounds and 5 gaps.
    EXPECT_EQ(counts.sounds, 10u);
    EXPECT_EQ(counts.gaps, 5u);
    EXPECT_EQ(counts.exactGaps, 4u);
    EXPECT_EQ(counts.late, 1u);
    EXPECT_EQ(counts.underruns, 3);
}

} // namespace
} // namespace sonmira::report
