// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/TrialOrderSettings.h"

#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace sonmira::setup {
namespace {

using Source = SeedSetting::Source;

// One seed value and its outcome; the row name also names the test.
struct SeedCase {
    std::string name;
    std::string value;
    std::optional<SeedSetting> expected; // none: refused
    // Lets gtest print a row as its name alone in failure messages.
    friend void PrintTo(const SeedCase& row, std::ostream* out) { *out << row.name; }
};

class SeedValue : public testing::TestWithParam<SeedCase> {};

// A refused value must throw TrialOrderSettingError whose message quotes the value and the
// accepted forms, and whose key and value fields name it.
TEST_P(SeedValue, ReadsOrRefuses) {
    const SeedCase& row = GetParam();
    if (row.expected) {
        EXPECT_EQ(parseSeed(row.value), *row.expected);
        return;
    }
    try {
        parseSeed(row.value);
        ADD_FAILURE() << "accepted " << row.value;
    } catch (const TrialOrderSettingError& error) {
        EXPECT_EQ(error.what(), "seed=" + row.value +
                                    " under [Test] is not a decimal number from 0 to "
                                    "18446744073709551615, \"subject\" or \"clock\"");
        EXPECT_EQ(error.key().key, kSeedKey.key);
        EXPECT_EQ(error.value(), row.value);
    }
}

// Accepted: the empty value (the default setting), decimals with leading zeros up to the largest
// 64-bit unsigned number, and the two words in any case. Refused: a sign, hexadecimal (which other
// keys accept), trailing text, and other words.
INSTANTIATE_TEST_SUITE_P(
    Values, SeedValue,
    testing::Values(SeedCase{"EmptyIsTheProgramStart", "", SeedSetting{}},
                    SeedCase{"Zero", "0", SeedSetting{Source::Number, 0}},
                    SeedCase{"LeadingZeros", "007", SeedSetting{Source::Number, 7}},
                    SeedCase{"Largest", "18446744073709551615",
                             SeedSetting{Source::Number, 18446744073709551615u}},
                    SeedCase{"Subject", "subject", SeedSetting{Source::Subject}},
                    SeedCase{"WordsInAnyCase", "SUBJECT", SeedSetting{Source::Subject}},
                    SeedCase{"Clock", "Clock", SeedSetting{Source::Clock}},
                    SeedCase{"OneBeyondTheLargest", "18446744073709551616", std::nullopt},
                    SeedCase{"Negative", "-1", std::nullopt},
                    SeedCase{"Signed", "+1", std::nullopt},
                    SeedCase{"HexadecimalAsTheOtherKeysTakeIt", "0x10", std::nullopt},
                    SeedCase{"NumberThenMore", "12 34", std::nullopt},
                    SeedCase{"Word", "random", std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(TrialOrderValue, ReadsTheTwoWordsAndRefusesTheRest) {
    // The empty value means shuffle, the default.
    EXPECT_EQ(parseTrialOrder(""), TrialOrder::Shuffle);
    EXPECT_EQ(parseTrialOrder("shuffle"), TrialOrder::Shuffle);
    // The words match in any case.
    EXPECT_EQ(parseTrialOrder("NoDoublets"), TrialOrder::NoDoublets);
    try {
        parseTrialOrder("balanced");
        ADD_FAILURE() << "accepted balanced";
    } catch (const TrialOrderSettingError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "order=balanced under [Test] is neither \"shuffle\" nor \"nodoublets\"");
        EXPECT_EQ(error.key().key, kOrderKey.key);
    }
}

// The values reach the run as written; only the run reads them, so a load never fails.
TEST(TrialOrderKeys, AreReadAsWrittenUnderTest) {
    // Reads a bare profile text; no pair table is needed, because these keys are read without
    // being checked.
    const auto params = [](const std::string& text) {
        return readParameters(ProfileFile::parse(text), "p.ini").params;
    };
    // The section and key names match in any case, and the values are kept as the text gives them.
    const TestParameters both = params("[test]\nSEED=subject\norder=nodoublets\n");
    EXPECT_EQ(both.Seed, "subject");
    EXPECT_EQ(both.Order, "nodoublets");
    // The words are parsed only by trialOrderSettings, giving a seed from the subject and the
    // no-doublets order.
    EXPECT_EQ(trialOrderSettings(both),
              (TrialOrderSettings{{Source::Subject}, TrialOrder::NoDoublets}));

    // seed and order outside [Test] are not read, so both stay empty and the settings are the
    // defaults.
    const TestParameters misplaced = params("[nStim]\nseed=12\norder=nodoublets\n");
    EXPECT_EQ(misplaced.Seed, "");
    EXPECT_EQ(misplaced.Order, "");
    EXPECT_EQ(trialOrderSettings(misplaced), TrialOrderSettings{});

    // A seed that parseSeed would refuse still loads as written.
    EXPECT_EQ(params("[Test]\nseed=oops\n").Seed, "oops");
}

} // namespace
} // namespace sonmira::setup
