// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::run {
namespace {

using Source = setup::SeedSetting::Source;
using setup::TrialOrder;
using setup::TrialOrderSettings;

setup::TestParameters testOf(std::size_t pairCount, std::int32_t repeats) {
    setup::TestParameters params;
    for (std::size_t i = 0; i < pairCount; ++i) {
        const std::string stem = "pair" + std::to_string(i);
        params.Pairs.push_back({static_cast<std::int32_t>(i), stem + "a.wav", stem + "b.wav"});
    }
    params.NStimuli = static_cast<std::int32_t>(pairCount);
    params.Repeats = repeats;
    return params;
}

TrialOrderSettings seedNumber(std::uint64_t number, TrialOrder order = TrialOrder::Shuffle) {
    return {{Source::Number, number}, order};
}
const TrialOrderSettings kFromSubject{{Source::Subject}, TrialOrder::Shuffle};

struct Repetition {
    std::vector<std::int32_t> pairs;
    std::vector<std::int32_t> orderBits;
    bool operator==(const Repetition&) const = default;
};

std::vector<Repetition> repetitionsOf(const PresentedRun& run) {
    std::vector<Repetition> result;
    for (const auto& presented : run.repetitions) {
        Repetition& repetition = result.emplace_back();
        for (const PresentedTrial& trial : presented) {
            repetition.pairs.push_back(trial.Index);
            repetition.orderBits.push_back(trial.order);
        }
    }
    return result;
}

// The known answers of FNV-1a 64 pin the algorithm itself; a byte above 127 pins that bytes
// count as unsigned, whatever the signedness of char on the machine.
TEST(SubjectSeed, IsFnv1a64OfTheNamesBytes) {
    EXPECT_EQ(subjectSeed(""), 0xCBF29CE484222325u);
    EXPECT_EQ(subjectSeed("a"), 0xAF63DC4C8601EC8Cu);
    EXPECT_EQ(subjectSeed("foobar"), 0x85944171F73967E8u);
    EXPECT_EQ(subjectSeed("Anna"), 1470930550300165275u);
    EXPECT_EQ(subjectSeed("Zo\xC3\xAB"), 1703406763299003580u);
    EXPECT_NE(subjectSeed("Anna "), subjectSeed("Anna")) << "names are used exactly as typed";
}

TEST(SeedOfState, IsTheHighWordAboveTheLowWord) {
    EXPECT_EQ(seedOf(RandomSource().state()), 22695478u);
    EXPECT_EQ(seedOf({0x00000002, 0x00000001}), 0x00000001'00000002u);
    EXPECT_EQ(stateOf(0xFFFFFFFF'00000000u), (RandomSource::State{0, 0xFFFFFFFF}));
    EXPECT_EQ(stateOf(seedOf({123, 456})), (RandomSource::State{123, 456}));
}

struct PinnedRunCase {
    std::string name;
    TrialOrderSettings settings;
    std::string subject;
    std::size_t pairCount;
    std::int32_t repeats;
    std::uint64_t seed;
    std::vector<Repetition> repetitions;

    // Names the row in test listings instead of a byte dump.
    friend void PrintTo(const PinnedRunCase& row, std::ostream* out) { *out << row.name; }
};

class PinnedRun : public testing::TestWithParam<PinnedRunCase> {};

// The first run from a source in its program-start state.
TEST_P(PinnedRun, PresentsThePinnedTrials) {
    const PinnedRunCase& row = GetParam();
    RandomSource random;
    const PresentedRun run =
        presentRun(testOf(row.pairCount, row.repeats), row.settings, row.subject, random, 0);
    EXPECT_EQ(run.seed, row.seed);
    EXPECT_EQ(repetitionsOf(run), row.repetitions);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, PinnedRun,
    testing::Values(
        // Without the keys: every first run after the program starts.
        PinnedRunCase{"NoKeysFourPairs",
                      {},
                      "S1",
                      4,
                      2,
                      22695478,
                      {{{0, 1, 2, 3}, {0, 0, 0, 1}}, {{1, 0, 3, 2}, {1, 1, 1, 1}}}},
        PinnedRunCase{"NoKeysFivePairs",
                      {},
                      "S1",
                      5,
                      2,
                      22695478,
                      {{{3, 1, 0, 2, 4}, {0, 1, 1, 0, 0}}, {{4, 1, 0, 2, 3}, {1, 0, 1, 0, 1}}}},
        // The seed of the program-start state replays the first run after a start.
        PinnedRunCase{"SeedOfTheProgramStartState",
                      seedNumber(22695478),
                      "S1",
                      5,
                      2,
                      22695478,
                      {{{3, 1, 0, 2, 4}, {0, 1, 1, 0, 0}}, {{4, 1, 0, 2, 3}, {1, 0, 1, 0, 1}}}},
        PinnedRunCase{"SeedOne",
                      seedNumber(1),
                      "S1",
                      4,
                      2,
                      1,
                      {{{2, 0, 1, 3}, {0, 0, 0, 0}}, {{0, 2, 3, 1}, {0, 1, 1, 1}}}},
        PinnedRunCase{"SeedOfADate",
                      seedNumber(20261217),
                      "S1",
                      5,
                      2,
                      20261217,
                      {{{2, 0, 4, 1, 3}, {1, 0, 1, 0, 1}}, {{2, 4, 0, 3, 1}, {0, 1, 0, 0, 1}}}},
        PinnedRunCase{"SubjectAnna",
                      kFromSubject,
                      "Anna",
                      4,
                      2,
                      1470930550300165275u,
                      {{{1, 2, 3, 0}, {1, 0, 0, 0}}, {{2, 0, 1, 3}, {1, 1, 1, 1}}}},
        PinnedRunCase{"SubjectBen",
                      kFromSubject,
                      "Ben",
                      4,
                      2,
                      1599965450616563082u,
                      {{{3, 0, 1, 2}, {1, 0, 0, 1}}, {{2, 3, 1, 0}, {1, 1, 0, 1}}}},
        // Shuffled, repetition 1 would open with pair 2, which repetition 0 ended on: it is
        // redrawn, and so are the order bits after it. Repetition 0 has no one before it.
        PinnedRunCase{"NoDoubletsRedrawsARepetitionOpeningWithTheLastPair",
                      seedNumber(1, TrialOrder::NoDoublets),
                      "S1",
                      3,
                      3,
                      1,
                      {{{0, 1, 2}, {1, 1, 0}}, {{0, 1, 2}, {1, 1, 1}}, {{0, 1, 2}, {1, 1, 0}}}},
        PinnedRunCase{"ShuffleOfTheSameSeedHasTheDoublet",
                      seedNumber(1),
                      "S1",
                      3,
                      3,
                      1,
                      {{{0, 1, 2}, {1, 1, 0}}, {{2, 1, 0}, {1, 1, 0}}, {{0, 2, 1}, {1, 1, 1}}}}),
    [](const auto& row) { return row.param.name; });

// A seed replaces the state whatever came before: the same subject gets the same order in
// every run of a session, with other subjects in between.
TEST(RunSeed, TheSameSubjectRepeatsItsOrderInEveryRun) {
    const setup::TestParameters params = testOf(5, 2);
    RandomSource random;
    const PresentedRun first = presentRun(params, kFromSubject, "Anna", random, 0);
    const PresentedRun other = presentRun(params, kFromSubject, "Ben", random, 0);
    const PresentedRun third = presentRun(params, kFromSubject, "Anna", random, 0);
    EXPECT_EQ(third.seed, first.seed);
    EXPECT_EQ(repetitionsOf(third), repetitionsOf(first));
    EXPECT_NE(repetitionsOf(other), repetitionsOf(first));
}

// Without a seed the next run draws on; its seed, given as seed=N, replays it.
TEST(RunSeed, WithoutASeedRunsContinueAndTheirSeedReplaysThem) {
    const setup::TestParameters params = testOf(4, 2);
    RandomSource session;
    presentRun(params, {}, "S1", session, 0);
    const PresentedRun second = presentRun(params, {}, "S2", session, 0);
    EXPECT_EQ(second.seed, 5635690665920389378u);
    EXPECT_EQ(repetitionsOf(second), (std::vector<Repetition>{{{3, 0, 1, 2}, {0, 1, 1, 1}},
                                                              {{0, 1, 2, 3}, {1, 1, 0, 1}}}));

    RandomSource fresh;
    EXPECT_EQ(repetitionsOf(presentRun(params, seedNumber(second.seed), "S2", fresh, 0)),
              repetitionsOf(second));
}

TEST(RunSeed, TheClockGivesTheSeedItReads) {
    const setup::TestParameters params = testOf(4, 2);
    RandomSource random;
    const PresentedRun byClock =
        presentRun(params, {{Source::Clock}, TrialOrder::Shuffle}, "S1", random, 987654321);
    RandomSource replay;
    EXPECT_EQ(byClock.seed, 987654321u);
    EXPECT_EQ(repetitionsOf(byClock),
              repetitionsOf(presentRun(params, seedNumber(987654321), "S1", replay, 0)));
}

class NoDoublets : public testing::TestWithParam<std::size_t> {};

// Over many seeds, with the pair counts where a doublet is most likely.
TEST_P(NoDoublets, NeverOpensARepetitionWithThePairBeforeAndKeepsEveryTableAPermutation) {
    const std::size_t n = GetParam();
    const setup::TestParameters params = testOf(n, 6);
    std::vector<std::int32_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    for (std::uint64_t seed = 0; seed < 10000; ++seed) {
        RandomSource random;
        const PresentedRun run =
            presentRun(params, seedNumber(seed, TrialOrder::NoDoublets), "S1", random, 0);
        const std::vector<Repetition> repetitions = repetitionsOf(run);
        ASSERT_EQ(repetitions.size(), 6u);
        for (std::size_t rep = 0; rep < repetitions.size(); ++rep) {
            std::vector<std::int32_t> sorted = repetitions[rep].pairs;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, all) << "seed " << seed << ", repetition " << rep;
            if (rep > 0) {
                ASSERT_NE(repetitions[rep].pairs.front(), repetitions[rep - 1].pairs.back())
                    << "seed " << seed << ", repetition " << rep;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PairCounts, NoDoublets, testing::Values(2, 3),
                         [](const auto& row) { return std::to_string(row.param) + "Pairs"; });

// One pair opens every repetition with the pair the one before ended on: no redraw could help,
// so none is made and the run is the shuffled one.
TEST(NoDoublets, OnePairOrNoneDrawsAsTheShuffle) {
    for (const std::size_t n : {0u, 1u}) {
        RandomSource shuffled;
        RandomSource noDoublets;
        const setup::TestParameters params = testOf(n, 3);
        EXPECT_EQ(
            repetitionsOf(presentRun(params, {}, "S1", noDoublets, 0)),
            repetitionsOf(presentRun(params, {{}, TrialOrder::NoDoublets}, "S1", shuffled, 0)))
            << n << " pairs";
        EXPECT_EQ(shuffled.state(), noDoublets.state()) << n << " pairs";
    }
}

} // namespace
} // namespace sonmira::run
