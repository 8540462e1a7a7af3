// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialTable.h"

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

// Pair i gets Index i and the stimulus names "pair<i>a.wav" and "pair<i>b.wav", so a trial's Index
// is also its source's position in the vector and its stimuli can be checked against that source.
std::vector<setup::Pdata> makePairs(std::size_t n) {
    std::vector<setup::Pdata> pairs;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string stem = "pair" + std::to_string(i);
        pairs.push_back({static_cast<std::int32_t>(i), stem + "a.wav", stem + "b.wav"});
    }
    return pairs;
}

// Keeps only the Index of each trial, in table order, so the tests compare the order of a table
// and nothing else.
std::vector<std::int32_t> indices(const std::vector<Plist>& trials) {
    std::vector<std::int32_t> result;
    for (const Plist& trial : trials) {
        result.push_back(trial.Index);
    }
    return result;
}

// The expected Index order of one repetition's table, and the order bits drawn after that table,
// one per trial.
struct Repetition {
    std::vector<std::int32_t> pairs;
    std::vector<std::int32_t> orderBits;
};

struct FirstRunCase {
    std::string name;
    std::size_t pairCount;
    std::vector<Repetition> repetitions;

    // Names the row in test listings instead of a byte dump.
    friend void PrintTo(const FirstRunCase& row, std::ostream* out) { *out << row.name; }
};

// Each row of INSTANTIATE_TEST_SUITE_P below runs PresentsPinnedOrder once, with GetParam()
// returning that row.
class FirstRun : public testing::TestWithParam<FirstRunCase> {};

// The draws of a run: one table at START TEST that is never played, then per repetition a
// table and one order bit per trial.
TEST_P(FirstRun, PresentsPinnedOrder) {
    const auto pairs = makePairs(GetParam().pairCount);
    RandomSource random;
    // The result is thrown away, but the draws it takes must still happen: without them every
    // pinned value below would come out shifted.
    RandomiseList(pairs, random);
    for (std::size_t rep = 0; rep < GetParam().repetitions.size(); ++rep) {
        const std::vector<Plist> trials = RandomiseList(pairs, random);
        std::vector<std::int32_t> bits;
        // The bits are drawn only after the whole table has been built, so RandomiseList's draws
        // come first in each repetition.
        for (std::size_t j = 0; j < trials.size(); ++j) {
            bits.push_back(orderBit(random));
        }
        EXPECT_EQ(indices(trials), GetParam().repetitions[rep].pairs) << "repetition " << rep;
        EXPECT_EQ(bits, GetParam().repetitions[rep].orderBits) << "repetition " << rep;
    }
}

// With 4 pairs, the first played table comes out in identity order {0, 1, 2, 3} with bits 0, 0, 0,
// 1, and the second is {1, 0, 3, 2}.
INSTANTIATE_TEST_SUITE_P(AfterProgramStart, FirstRun,
                         testing::Values(FirstRunCase{"FourPairsTwoRepetitions",
                                                      4,
                                                      {{{0, 1, 2, 3}, {0, 0, 0, 1}},
                                                       {{1, 0, 3, 2}, {1, 1, 1, 1}}}},
                                         FirstRunCase{"FivePairsTwoRepetitions",
                                                      5,
                                                      {{{3, 1, 0, 2, 4}, {0, 1, 1, 0, 0}},
                                                       {{4, 1, 0, 2, 3}, {1, 0, 1, 0, 1}}}}));

TEST(RandomiseList, EachTrialCopiesThePairItNames) {
    const auto pairs = makePairs(6);
    RandomSource random;
    for (const Plist& trial : RandomiseList(pairs, random)) {
        // at() rather than [] makes an Index outside 0..5 fail the test instead of reading past
        // the end.
        const setup::Pdata& pair = pairs.at(static_cast<std::size_t>(trial.Index));
        EXPECT_EQ(trial.Stim1, pair.Stim1);
        EXPECT_EQ(trial.Stim2, pair.Stim2);
    }
}

class RandomiseListSize : public testing::TestWithParam<std::size_t> {};

TEST_P(RandomiseListSize, EveryTableIsAPermutation) {
    const std::size_t n = GetParam();
    const auto pairs = makePairs(n);
    std::vector<std::int32_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    RandomSource random;
    for (int call = 0; call < 20; ++call) {
        std::vector<std::int32_t> table = indices(RandomiseList(pairs, random));
        // Sorting each table and matching it against 0..n-1 proves that every index appears
        // exactly once; 20 calls on one source cover 20 different states.
        std::sort(table.begin(), table.end());
        ASSERT_EQ(table, all) << "call " << call;
    }
}

TEST_P(RandomiseListSize, MakesOneRand31DrawPerPair) {
    const auto pairs = makePairs(GetParam());
    RandomSource random;
    RandomSource twin;
    RandomiseList(pairs, random);
    // Moving the twin forward by exactly n Rand31 calls and getting an equal state proves the
    // table took n draws, no more and no fewer; for n = 0 it takes none.
    for (std::size_t i = 0; i < GetParam(); ++i) {
        twin.Rand31();
    }
    EXPECT_EQ(random.state(), twin.state());
}

// 0 and 1 are the edge sizes, and 101 is an odd size well past the small cases.
INSTANTIATE_TEST_SUITE_P(PairCounts, RandomiseListSize, testing::Values(0, 1, 2, 3, 7, 32, 101));

// Beyond 131076 pairs draw * (n - i) no longer fits 32 bits; a wrapped product still gives a
// permutation, but not this one.
TEST(RandomiseList, LargeTableUsesTheFullProduct) {
    constexpr std::size_t n = 200000;
    RandomSource random;
    // 200000 lies above the 131076 limit given in the comment, so the order pinned here depends on
    // the product not wrapping.
    const std::vector<std::int32_t> table = indices(RandomiseList(makePairs(n), random));
    EXPECT_EQ(std::vector<std::int32_t>(table.end() - 6, table.end()),
              (std::vector<std::int32_t>{169349, 198647, 149190, 72419, 55921, 146104}));
    std::vector<std::int32_t> sorted = table;
    std::sort(sorted.begin(), sorted.end());
    // With no two neighbours equal, 200000 entries, a minimum of 0 and a maximum of n - 1, the
    // table is a permutation.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted.front(), 0);
    EXPECT_EQ(sorted.back(), static_cast<std::int32_t>(n - 1));
}

TEST(RandomiseList, NoPairsGiveAnEmptyTable) {
    RandomSource random;
    EXPECT_TRUE(RandomiseList({}, random).empty());
}

TEST(RandomiseList, OnePairIsAlwaysThatPairAlone) {
    const auto pairs = makePairs(1);
    RandomSource random;
    for (int call = 0; call < 5; ++call) {
        // A single pair must come back whole, index and both stimuli, on every call, however far
        // the source has moved.
        EXPECT_EQ(RandomiseList(pairs, random),
                  (std::vector<Plist>{{0, "pair0a.wav", "pair0b.wav"}}));
    }
}

// The first sixteen bits after program start: the low bit of each Rand15 of FiveRand15FromFirstDraw
// and the draws after it, one draw per bit.
TEST(OrderBit, GivesPinnedBitsFromProgramStart) {
    RandomSource random;
    std::vector<std::int32_t> bits;
    for (int trial = 0; trial < 16; ++trial) {
        bits.push_back(orderBit(random));
    }
    EXPECT_EQ(bits, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
}

} // namespace
} // namespace sonmira::run
