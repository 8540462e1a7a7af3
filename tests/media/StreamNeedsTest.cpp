// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/decoder/StreamNeeds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sonmira::media {
namespace {

// The expected whyApart messages show the fields in order: a rate in Hz and a channel count, then
// two flags, the first set here only for float samples and the second only for 32-bit integer
// samples.
constexpr StreamNeeds kPcm16{48000, 1, false, false};
constexpr StreamNeeds kPcm24{48000, 1, false, false};
constexpr StreamNeeds kPcm32{48000, 1, false, true};
constexpr StreamNeeds kFloat{48000, 1, true, false};
constexpr StreamNeeds kOtherRate{44100, 1, false, false};
constexpr StreamNeeds kStereo{48000, 2, false, false};

struct PairCase {
    const char* name;
    StreamNeeds first;
    StreamNeeds second;
    // The sample format carrierFor must return for the two streams, or nullopt when no format
    // carries both unchanged.
    std::optional<SampleFormat> carrier;
    // The reason whyApart must give, or nullopt when the pair needs no separate streams.
    std::optional<std::string> apart;
};

// Lets gtest print a failing row by its name.
void PrintTo(const PairCase& c, std::ostream* out) {
    *out << c.name;
}

class StreamNeedsPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(StreamNeedsPair, OneStreamCarriesBothUnchangedOrItSaysWhyNot) {
    const PairCase& c = GetParam();
    // carrierFor takes a braced list of needs, so this checks it on a two-element list.
    EXPECT_EQ(carrierFor({c.first, c.second}), c.carrier);
    EXPECT_EQ(whyApart(c.first, c.second), c.apart);
    // A carrier and a reason can both be expected: TwoRates and MonoAndStereo get Int32 as well as
    // a message, so the sample format is judged apart from rate and channels.
    if (c.carrier) {
        EXPECT_TRUE(carries(*c.carrier, c.first));
        EXPECT_TRUE(carries(*c.carrier, c.second));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, StreamNeedsPair,
    ::testing::Values(
        // Integer sounds stay on an integer stream, exact on a device without float too.
        PairCase{"SixteenAndTwentyFourBit", kPcm16, kPcm24, SampleFormat::Int32, std::nullopt},
        PairCase{"SixteenAndThirtyTwoBit", kPcm16, kPcm32, SampleFormat::Int32, std::nullopt},
        PairCase{"SixteenBitAndFloat", kPcm16, kFloat, SampleFormat::Float32, std::nullopt},
        PairCase{"ThirtyTwoBitAndFloat", kPcm32, kFloat, std::nullopt,
                 "32-bit integer and float samples, which no one sample type holds unchanged"},
        PairCase{"TwoRates", kPcm16, kOtherRate, SampleFormat::Int32,
                 "rates of 48000 Hz and 44100 Hz"},
        PairCase{"MonoAndStereo", kPcm16, kStereo, SampleFormat::Int32,
                 "1 channel and 2 channels"}),
    [](const ::testing::TestParamInfo<PairCase>& row) { return row.param.name; });

TEST(StreamNeeds, AFloatStreamCannotHoldThirtyTwoIntegerBitsNorAnIntegerStreamFloat) {
    // Float32 carries 24-bit integer samples but not 32-bit ones, and Int32 never carries float
    // samples.
    EXPECT_FALSE(carries(SampleFormat::Float32, kPcm32));
    EXPECT_FALSE(carries(SampleFormat::Int32, kFloat));
    EXPECT_TRUE(carries(SampleFormat::Float32, kPcm24));
}

} // namespace
} // namespace sonmira::media
