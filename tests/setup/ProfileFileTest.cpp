// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using sonmira::setup::parseProfileInteger;
using sonmira::setup::ProfileFile;

namespace {

struct IntegerCase {
    const char* name;
    const char* text;
    // An empty optional means the text is not an integer.
    std::optional<std::int32_t> expected;
};

class ProfileIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileIntegerTest, ReadsAsTheProfileRulesSay) {
    EXPECT_EQ(parseProfileInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

// In decimal, leading blanks and one sign are allowed, and the result must fit int32. Hex takes a
// 0x, 0X, x, X or $ prefix with no sign, and reads as a 32-bit pattern. So $FFFFFFFF gives -1 and
// 0x80000000 gives INT32_MIN, while any value beyond 32 bits is refused, however many leading
// zeros it has. Trailing blanks or junk, inner blanks, a sign without digits, and decimal points
// are all refused. "-0" reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntegerTest,
    ::testing::Values(
        IntegerCase{"plain", "42", 42}, IntegerCase{"plus", "+7", 7},
        IntegerCase{"minus", "-12", -12}, IntegerCase{"zero", "0", 0},
        IntegerCase{"leadingZeros", "007", 7}, IntegerCase{"leadingBlanks", "  \t15", 15},
        IntegerCase{"maxInt", "2147483647", 2147483647},
        IntegerCase{"minInt", "-2147483648", INT32_MIN},
        IntegerCase{"aboveMax", "2147483648", std::nullopt},
        IntegerCase{"belowMin", "-2147483649", std::nullopt},
        IntegerCase{"twoToThe32", "4294967296", std::nullopt},
        IntegerCase{"manyDigits", "99999999999999999999999", std::nullopt},
        IntegerCase{"hex0x", "0x10", 16}, IntegerCase{"hex0X", "0X1f", 31},
        IntegerCase{"hexX", "x10", 16}, IntegerCase{"hexUpperX", "X10", 16},
        IntegerCase{"hexDollar", "$10", 16}, IntegerCase{"hexAllOnesIsMinusOne", "$FFFFFFFF", -1},
        IntegerCase{"hexSignBit", "0x80000000", INT32_MIN},
        IntegerCase{"hexLeadingZeros", "0x000000010", 16},
        IntegerCase{"hexTooLarge", "0x100000000", std::nullopt},
        IntegerCase{"hexNoDigits", "0x", std::nullopt},
        IntegerCase{"hexDollarAlone", "$", std::nullopt},
        IntegerCase{"hexBadDigit", "0x1g", std::nullopt},
        IntegerCase{"signBeforeHex", "-$10", std::nullopt},
        IntegerCase{"plusBeforeHex", "+0x10", std::nullopt}, IntegerCase{"empty", "", std::nullopt},
        IntegerCase{"signAlone", "-", std::nullopt}, IntegerCase{"word", "abc", std::nullopt},
        IntegerCase{"trailingJunk", "12ms", std::nullopt},
        IntegerCase{"innerBlank", "1 2", std::nullopt},
        IntegerCase{"blankAfterSign", "- 5", std::nullopt},
        IntegerCase{"decimalPoint", "1.5", std::nullopt}, IntegerCase{"minusZero", "-0", 0},
        IntegerCase{"plusAlone", "+", std::nullopt},
        IntegerCase{"plusThenMinus", "+-5", std::nullopt},
        IntegerCase{"twoPluses", "++5", std::nullopt},
        IntegerCase{"twoMinuses", "--5", std::nullopt},
        IntegerCase{"blankAfterPlus", "+ 5", std::nullopt},
        IntegerCase{"plusMaxInt", "+2147483647", 2147483647},
        IntegerCase{"plusAboveMax", "+2147483648", std::nullopt},
        IntegerCase{"trailingBlank", "12 ", std::nullopt},
        IntegerCase{"leadingBlanksThenHex", " \t0x10", 16},
        IntegerCase{"hexMinus", "0x-1", std::nullopt}, IntegerCase{"hexPlus", "$+1", std::nullopt},
        IntegerCase{"hexTrailingJunk", "0x10h", std::nullopt},
        IntegerCase{"hexFarTooLarge", "0xFFFFFFFFFFFFFFFFFFFF", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileFileTest, SectionsAndKeysMatchWithoutRegardToCase) {
    // A blank on each side of "=" is allowed here and dropped.
    auto file = ProfileFile::parse("[NSTIM]\nNStimuli=3\n[test]\nISI = 250\n");
    EXPECT_EQ(file.integer("nStim", "nStimuli", 0), 3);
    EXPECT_EQ(file.integer("Test", "isi", 100), 250);
}

TEST(ProfileFileTest, BlanksAroundNamesAndValuesAreDropped) {
    // Blanks inside the value, after the comma, are kept; only the outer ones go.
    auto file = ProfileFile::parse("[ Stimuli ]\n  pair1 \t=  a.wav, b.wav \t\n");
    EXPECT_EQ(file.view("Stimuli", "pair1"), "a.wav, b.wav");
}

TEST(ProfileFileTest, MatchingQuotesAreRemoved) {
    // Quotes are removed only as a matching pair at both ends. A mismatched pair, or a lone quote,
    // stays in the value.
    auto file = ProfileFile::parse("[s]\na=\"x y\"\nb='z'\nc=\"unmatched'\nd=\"\n");
    EXPECT_EQ(file.view("s", "a"), "x y");
    EXPECT_EQ(file.view("s", "b"), "z");
    EXPECT_EQ(file.view("s", "c"), "\"unmatched'");
    EXPECT_EQ(file.view("s", "d"), "\"");
}

TEST(ProfileFileTest, ValuesAreCutTo2047Characters) {
    // 5000 characters are read back as the first 2047.
    auto file = ProfileFile::parse("[s]\nlong=" + std::string(5000, 'v') + "\n");
    EXPECT_EQ(file.view("s", "long"), std::string(2047, 'v'));
}

TEST(ProfileFileTest, CommentsAndLinesWithoutEqualsAreIgnored) {
    // A comment is never a section header, and "noise" has no "=", so it is dropped. keys()
    // therefore lists only isi.
    auto file = ProfileFile::parse("; [Test]\n[Test]\n;isi=5\n  ; repeats=9\nnoise\nisi=7\n");
    EXPECT_EQ(file.integer("Test", "isi", 100), 7);
    EXPECT_EQ(file.integer("Test", "repeats", 1), 1);
    EXPECT_EQ(file.keys("Test"), std::vector<std::string>{"isi"});
}

TEST(ProfileFileTest, FirstOfDuplicateKeysWinsAcrossRepeatedSections) {
    // isi takes the first value, 1. repeats is still found in the second, lower-case block.
    // sections() lists each name once, in its first spelling and in first-seen order.
    auto file = ProfileFile::parse("[Test]\nisi=1\nISI=2\n[Other]\n[test]\nisi=3\nrepeats=4\n");
    EXPECT_EQ(file.integer("Test", "isi", 100), 1);
    EXPECT_EQ(file.integer("Test", "repeats", 1), 4);
    EXPECT_EQ(file.sections(), (std::vector<std::string>{"Test", "Other"}));
}

TEST(ProfileFileTest, KeysBeforeAnySectionBelongToNone) {
    auto file = ProfileFile::parse("isi=5\n[Test]\n");
    // A key before the first header belongs to no section, so isi keeps its default.
    EXPECT_EQ(file.integer("Test", "isi", 100), 100);
}

// Line ends and NUL bytes are rows of the whole-file table in ParameterFileTest.

TEST(ProfileFileTest, ByteOrderMarkIsSkipped) {
    // The UTF-8 mark is skipped, so "[Test]" is still read as a section header.
    EXPECT_EQ(ProfileFile::parse("\xEF\xBB\xBF[Test]\nisi=9\n").integer("Test", "isi", 100), 9);
}

TEST(ProfileFileTest, Utf16OddEndsAreReadAsFarAsTheyGo) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<std::string> value;
    };
    // Each surrogate half left alone becomes the same three-byte replacement, and the unit after
    // it ("x") is still read. A matched surrogate pair yields one four-byte character. An odd last
    // byte is dropped, and a file with only the mark has no section at all.
    const Row rows[] = {
        {"littleEndian", "\xFF\xFE[\0s\0]\0\n\0a\0=\0\xE9\0"s, "\xC3\xA9"},
        {"bigEndian", "\xFE\xFF\0[\0s\0]\0\n\0a\0=\0\xE9"s, "\xC3\xA9"},
        {"surrogatePair", "\xFF\xFE[\0s\0]\0\n\0a\0=\0\x3C\xD8\xB5\xDF"s, "\xF0\x9F\x8E\xB5"},
        {"loneHighSurrogate", "\xFF\xFE[\0s\0]\0\n\0a\0=\0\x3C\xD8x\0"s, "\xEF\xBF\xBDx"},
        {"loneLowSurrogate", "\xFF\xFE[\0s\0]\0\n\0a\0=\0\xB5\xDF"s, "\xEF\xBF\xBD"},
        {"oddLastByteDropped", "\xFF\xFE[\0s\0]\0\n\0a\0=\0x\0y"s, "x"},
        {"onlyTheMark", "\xFF\xFE"s, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ProfileFile::parse(row.bytes).view("s", "a"), row.value) << row.name;
}

// Values are views of the file's text: a text short enough to live inside a std::string
// object would move with it and leave them dangling.
TEST(ProfileFileTest, ValuesOutliveCopiesAndMovesOfAShortFile) {
    std::optional<ProfileFile> original = ProfileFile::parse("[s]\na=b\n");
    // The copy is made before the move, so it must carry its own text rather than share the
    // original's.
    const ProfileFile copy = *original;
    const ProfileFile moved = std::move(*original);
    // Destroying the moved-from original must not take the text of either survivor with it.
    original.reset();
    // Looking up with other capitals also checks that the copy keeps case-insensitive matching.
    EXPECT_EQ(copy.view("S", "A"), "b");
    EXPECT_EQ(moved.view("s", "a"), "b");
    EXPECT_EQ(moved.sections(), std::vector<std::string>{"s"});
}

TEST(ProfileFileTest, MissingFileOrFolderReadsAsEmpty) {
    // A missing path, a folder and an empty path all give an empty file rather than an error.
    EXPECT_TRUE(ProfileFile::load("/nonexistent/params.ini").sections().empty());
    const sonmira::testing::TempFolder folder;
    EXPECT_TRUE(ProfileFile::load(folder.path()).sections().empty());
    EXPECT_TRUE(ProfileFile::load("").sections().empty());
}

} // namespace
