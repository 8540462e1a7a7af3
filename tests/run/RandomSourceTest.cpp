// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RandomSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::run {
namespace {

using State = RandomSource::State;

constexpr State kFirstDrawState{22695478, 0};
constexpr State kAllBitsSet{0xFFFFFFFF, 0xFFFFFFFF};

TEST(RandomSource, ProgramStartIsOneDroppedRand15AfterLowOneHighZero) {
    EXPECT_EQ(RandomSource().state(), kFirstDrawState);
}

enum class Draw { rand15, rand31 };

struct SequenceCase {
    std::string name;
    State start;
    std::vector<Draw> draws;
    std::vector<std::uint32_t> expected;

    // Names the row in test listings instead of a byte dump.
    friend void PrintTo(const SequenceCase& row, std::ostream* out) { *out << row.name; }
};

class RandomSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(RandomSequence, GivesPinnedValues) {
    RandomSource random(GetParam().start);
    std::vector<std::uint32_t> values;
    for (const Draw draw : GetParam().draws) {
        values.push_back(draw == Draw::rand15 ? random.Rand15() : random.Rand31());
    }
    EXPECT_EQ(values, GetParam().expected);
}

constexpr auto r15 = Draw::rand15;
constexpr auto r31 = Draw::rand31;

INSTANTIATE_TEST_SUITE_P(
    Draws, RandomSequence,
    testing::Values(
        SequenceCase{"FiveRand15FromFirstDraw",
                     kFirstDrawState,
                     {r15, r15, r15, r15, r15},
                     {130, 10982, 1090, 11656, 7117}},
        SequenceCase{"FiveRand31FromFirstDraw",
                     kFirstDrawState,
                     {r31, r31, r31, r31, r31},
                     {1410184549, 672584604, 1915668986, 576821944, 167078712}},
        // The two draws share the low word, so a Rand15 in between changes the next Rand31.
        SequenceCase{"Rand15BetweenTwoRand31",
                     kFirstDrawState,
                     {r31, r15, r31},
                     {1410184549, 27322, 1412618907}},
        SequenceCase{"Rand15WrapsAtTwoToThe32", kAllBitsSet, {r15, r15, r15}, {32421, 561, 22046}},
        SequenceCase{"Rand31WrapsAtTwoToThe64",
                     kAllBitsSet,
                     {r31, r31, r31},
                     {2147483301, 2133629461, 553302963}}));

TEST(RandomSource, Rand15LeavesTheHighWord) {
    RandomSource random(kAllBitsSet);
    random.Rand15();
    EXPECT_EQ(random.state().high, kAllBitsSet.high);
}

// One Rand31 per call: the values of FiveRand31FromFirstDraw and the sixth draw, each taken
// modulo its bound, so a bound that would pass through unchanged shows as well.
TEST(RandomSource, RandomBelowGivesPinnedValues) {
    RandomSource random;
    std::vector<std::uint32_t> values;
    for (const std::uint32_t n : {1u, 2u, 7u, 32767u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        values.push_back(random.RandomBelow(n));
    }
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 0, 0, 24443, 167078712, 174053283}));
}

TEST(RandomSource, RandomBelowZeroIsZeroWithoutADraw) {
    RandomSource random;
    EXPECT_EQ(random.RandomBelow(0), 0u);
    EXPECT_EQ(random.state(), kFirstDrawState);
}

} // namespace
} // namespace sonmira::run
