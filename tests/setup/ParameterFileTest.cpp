// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ParameterFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace sonmira::setup;
using namespace std::string_literals;

namespace {

class ParameterFileTest : public ::testing::Test {
protected:
    // Binary mode puts "\r\n", lone "\r" and NUL bytes into the file exactly as given. The
    // ofstream is a temporary, so it is closed at the end of this statement, and the text is on
    // disk before the path is handed to the loader.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each test gets a fresh fixture object and therefore its own folder, so several tests can
    // reuse a file name such as "case.ini" without meeting each other's text.
    sonmira::testing::TempFolder m_folder;
};

TEST_F(ParameterFileTest, ReadsAllParametersAndPairs) {
    auto loaded =
        loadParameters(write("full.ini", "[nStim]\nnStimuli=2\n"
                                         "[Test]\nisi=250\nfeedback=1\nrepeats=3\n"
                                         "[Stimuli]\npair1=a.wav,b.wav\npair2=c.wav,c.wav\n"));
    // Fields in order: nStimuli, isi, feedback, repeats, then the table. Key pair1 fills index 0
    // and pair2 fills index 1. The identical names of pair2 are kept as given.
    TestParameters expected{2, 250, 1, 3, {{0, "a.wav", "b.wav"}, {1, "c.wav", "c.wav"}}};
    EXPECT_EQ(loaded.params, expected);
    EXPECT_FALSE(loaded.problem);
}

// Loading another file replaces all the last one gave, down to a value it could not read,
// which would otherwise go on refusing every run; the names typed stay.
TEST_F(ParameterFileTest, TakenParametersReplaceTheLastFilesAndKeepTheNamesTyped) {
    // The three names are set by hand before any load; the second load checks that neither
    // takeParameters call touches them.
    TestState test;
    test.ParamFileName = "typed.ini";
    test.Subject = "Anna";
    test.ResultsFileName = "anna.dat";
    // Load and take are two steps. The moved-from LoadResult is a local, so nothing reads it after
    // the move.
    const auto take = [&](const std::string& name, const std::string& text) {
        LoadResult loaded = loadParameters(write(name, text));
        takeParameters(test, std::move(loaded.params), std::move(loaded.output));
    };
    // There is no [Test] section here, and "lots" is no number. The seed is kept as the text "7",
    // and the device is read even though the volume is not. The unreadable volume leaves a message
    // that quotes its own line.
    take("unreadable.ini", "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,b.wav\n"
                           "[Test]\nseed=7\n[Output]\ndevice=lab\nvolume=lots\n");
    EXPECT_EQ(test.Pairs, (std::vector<Pdata>{{0, "a.wav", "b.wav"}}));
    EXPECT_EQ(test.Seed, "7");
    EXPECT_EQ(test.Output.device, "lab");
    ASSERT_TRUE(test.OutputProblem);
    EXPECT_NE(test.OutputProblem->find("volume=lots"), std::string::npos) << *test.OutputProblem;

    // This file has no seed and no device. They must come back empty, not stay "7" and "lab". The
    // readable volume must also clear the message left by the first file.
    take("fixed.ini", "[nStim]\nnStimuli=1\n[Stimuli]\npair1=c.wav,c.wav\n"
                      "[Output]\nvolume=50\n");
    EXPECT_EQ(test.Pairs, (std::vector<Pdata>{{0, "c.wav", "c.wav"}}));
    EXPECT_EQ(test.Seed, "");
    // The device is empty, the volume is 50 and the third member is default-constructed. Nothing
    // from "lab" survives.
    EXPECT_EQ(test.Output, (sonmira::media::OutputSettings{"", 50, {}}));
    // gtest evaluates the streamed message only when the expectation fails, that is, only when the
    // optional holds a text. Dereferencing it is therefore reached only then.
    EXPECT_FALSE(test.OutputProblem) << *test.OutputProblem;
    EXPECT_EQ(test.ParamFileName, "typed.ini");
    EXPECT_EQ(test.Subject, "Anna");
    EXPECT_EQ(test.ResultsFileName, "anna.dat");
}

// The table is read in one pass over the section; it must pick exactly the keys a look-up
// of "pair1" ... "pairN" would find.
TEST_F(ParameterFileTest, PairsAreTheKeysPairOneToNWithoutRegardToCase) {
    // PAIR1 counts, because case is ignored. "pair02" and "pair0" are never looked up, and the
    // blanks around "  pair2 = " are dropped. "pair+3", "pair 3" and "pair3x" are not pair keys,
    // and pair6 lies beyond the count of 5. For pair4294967297, cut to 32 bits it would be 1 and
    // would take pair1's slot, so it must not be. The first pair3 beats pAiR3, and [Other] is
    // skipped. The second spelling [STIMULI] joins the first section, so its pair4 is read, while
    // pair5 stays empty.
    auto loaded = loadParameters(write("keys.ini", "[nStim]\nnStimuli=5\n"
                                                   "[Stimuli]\n"
                                                   "PAIR1=a.wav,b.wav\n"
                                                   "pair02=x.wav,x.wav\n"
                                                   "  pair2 = c.wav,d.wav\n"
                                                   "pair+3=x.wav,x.wav\n"
                                                   "pair 3=x.wav,x.wav\n"
                                                   "pair3x=x.wav,x.wav\n"
                                                   "pair0=x.wav,x.wav\n"
                                                   "pair6=x.wav,x.wav\n"
                                                   "pair4294967297=x.wav,x.wav\n"
                                                   "pair3=e.wav,f.wav\n"
                                                   "pAiR3=x.wav,x.wav\n"
                                                   "[Other]\npair4=x.wav,x.wav\n"
                                                   "[STIMULI]\npair4=g.wav,h.wav\n"));
    // There is no [Test] section, so isi, feedback and repeats keep their defaults of 100, 0 and
    // 1.
    TestParameters expected{5,
                            100,
                            0,
                            1,
                            {{0, "a.wav", "b.wav"},
                             {1, "c.wav", "d.wav"},
                             {2, "e.wav", "f.wav"},
                             {3, "g.wav", "h.wav"},
                             {4, "", ""}}};
    EXPECT_EQ(loaded.params, expected);
}

TEST_F(ParameterFileTest, MissingFileGivesTheDefaults) {
    // An absent file is not treated as a problem; it simply yields every default.
    auto loaded = loadParameters(m_folder / "absent.ini");
    EXPECT_EQ(loaded.params, (TestParameters{0, 100, 0, 1, {}}));
    EXPECT_FALSE(loaded.problem);
}

TEST_F(ParameterFileTest, FileWithoutTestSectionGivesTestDefaults) {
    // A count with no [Stimuli] section still makes that many rows, each with two empty names.
    auto loaded = loadParameters(write("no-test.ini", "[nStim]\nnStimuli=1\n"));
    EXPECT_EQ(loaded.params, (TestParameters{1, 100, 0, 1, {{0, "", ""}}}));
}

TEST_F(ParameterFileTest, UnreadableIntegersGiveTheirDefaults) {
    // Each value falls back on its own. "-$10" has a sign before hex, "abc" has no digits, "1x"
    // has trailing junk and "" is empty. Since "-$10" is unreadable rather than -16, no
    // refused-count path is taken, and the count is simply 0.
    auto loaded = loadParameters(
        write("bad-ints.ini", "[nStim]\nnStimuli=-$10\n[Test]\nisi=abc\nfeedback=1x\nrepeats=\n"));
    EXPECT_EQ(loaded.params, (TestParameters{0, 100, 0, 1, {}}));
}

TEST_F(ParameterFileTest, CountUnderTheWrongSectionIsNotFound) {
    // nStimuli is looked up only under [nStim]. The count stays 0, so pair1 is never read although
    // it is present.
    auto loaded = loadParameters(
        write("count-in-test.ini", "[Test]\nnStimuli=3\n[Stimuli]\npair1=a.wav,b.wav\n"));
    EXPECT_EQ(loaded.params.NStimuli, 0);
    EXPECT_TRUE(loaded.params.Pairs.empty());
}

TEST_F(ParameterFileTest, HexadecimalCountsRead) {
    // All three prefixes read 0x10 as 16, giving 16 empty rows. Each pass overwrites the same
    // hex.ini.
    for (const char* count : {"0x10", "x10", "$10"}) {
        auto loaded = loadParameters(write("hex.ini", std::string("[nStim]\nnStimuli=") + count));
        EXPECT_EQ(loaded.params.NStimuli, 16) << count;
        EXPECT_EQ(loaded.params.Pairs.size(), 16u) << count;
    }
}

// Saved as "Unicode" by a Windows editor: UTF-16 with a byte-order mark and CR LF line ends.
// The names come out in UTF-8, a character beyond the first 65536 included.
TEST(ParameterFileEncodingTest, Utf16WithAByteOrderMarkLoadsInEitherByteOrder) {
    // The expected names are written as UTF-8 byte escapes. Both fixture files must decode to
    // exactly these bytes.
    const TestParameters expected{
        2,
        250,
        1,
        3,
        {{0, "Kl\xC3\xA4nge/\xC3\xA9t\xC3\xA9.wav", "Kl\xC3\xA4nge/\xC3\xA9t\xC3\xA9.wav"},
         {1, "tone1000.wav", "\xF0\x9F\x8E\xB5 \xE9\x9F\xB3.wav"}}};
    for (const char* name : {"utf16le-with-bom.ini", "utf16be-with-bom.ini"}) {
        // The fixtures live in the source tree at SONMIRA_SETUP_FIXTURES, not in the temporary
        // folder.
        const LoadResult loaded = loadParameters(std::string(SONMIRA_SETUP_FIXTURES "/") + name);
        EXPECT_EQ(loaded.params, expected) << name;
        EXPECT_FALSE(loaded.problem) << name;
    }
}

// Without the mark nothing says the bytes are UTF-16: the file reads as one without sections.
TEST(ParameterFileEncodingTest, Utf16WithoutAByteOrderMarkStaysUnreadable) {
    const LoadResult loaded = loadParameters(SONMIRA_SETUP_FIXTURES "/utf16le-without-bom.ini");
    // No section is found, so the result equals the one for a missing file.
    EXPECT_EQ(loaded.params, (TestParameters{0, 100, 0, 1, {}}));
}

TEST_F(ParameterFileTest, PairsBeyondTheCountAreIgnored) {
    // The count caps the table. pair3 to pair5 are never looked at, whatever they hold.
    auto loaded = loadParameters(write("extra.ini", "[nStim]\nnStimuli=2\n[Stimuli]\n"
                                                    "pair1=1a,1b\npair2=2a,2b\npair3=3a,3b\n"
                                                    "pair4=4a,4b\npair5=5a,5b\n"));
    EXPECT_EQ(loaded.params.Pairs, (std::vector<Pdata>{{0, "1a", "1b"}, {1, "2a", "2b"}}));
}

TEST_F(ParameterFileTest, MissingPairKeyGivesTwoEmptyNames) {
    // The hole at pair2 stays empty. "pair02" does not fill it, because a key with a leading zero
    // is never read.
    auto loaded = loadParameters(
        write("gap.ini", "[nStim]\nnStimuli=3\n[Stimuli]\npair1=a,b\npair3=e,f\npair02=x,y\n"));
    EXPECT_EQ(loaded.params.Pairs, (std::vector<Pdata>{{0, "a", "b"}, {1, "", ""}, {2, "e", "f"}}));
}

// These are the values for a missing or empty file: no pairs, isi 100, feedback 0, repeats 1.
const TestParameters kDefaults{0, 100, 0, 1, {}};

// A whole file and what loading it gives; `problem` names the file "case.ini".
struct LoadCase {
    const char* name;
    std::string text;
    TestParameters params;
    // This holds the count as it should appear in the refusal message, or nothing when loading
    // must report no problem.
    std::optional<std::string> problem;
};

// The count in the message is the value after reading, not the text as written. "$FFFFFFFF" reads
// as -1, so its row expects "-1".
std::string refusedCount(const std::string& path, const std::string& count) {
    return "The parameter file \"" + path + "\" gives nStimuli=" + count +
           "; a pair count must be 0 to 1000000, so no pairs were loaded";
}

// This combines the temporary folder of ParameterFileTest with a LoadCase row per test.
class ParameterFileLoads : public ParameterFileTest,
                           public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ParameterFileLoads, GivesTheRowsParameters) {
    const std::string path = write("case.ini", GetParam().text);
    const LoadResult loaded = loadParameters(path);
    EXPECT_EQ(loaded.params, GetParam().params);
    if (GetParam().problem) {
        // The message must match exactly, including the full path of this test's "case.ini".
        EXPECT_EQ(loaded.problem, refusedCount(path, *GetParam().problem));
    } else {
        // The dereference is reached only on failure, when the optional holds a text.
        EXPECT_FALSE(loaded.problem) << *loaded.problem;
    }
}

// These pairs follow each refused count, to show that the table stays empty even when pairs are
// present.
const std::string kTwoPairs = "[Stimuli]\npair1=a.wav,b.wav\npair2=c.wav,d.wav\n";

// Row names become test names. In "nulBytes", "2\0 junk" reads as 2, and "isi=\0250" leaves an
// empty value, so isi stays 100. "a.wav\0,b.wav" keeps only "a.wav"; it has no comma, so it
// becomes the second name. The refused counts are -1 and everything above 1000000: 1000001,
// 2147483647, and $FFFFFFFF read as -1. Each of these loads kDefaults and reports a message.
INSTANTIATE_TEST_SUITE_P(
    Files, ParameterFileLoads,
    ::testing::Values(LoadCase{"zeroBytes", "", kDefaults, {}},
                      LoadCase{"onlyAByteOrderMark", "\xEF\xBB\xBF", kDefaults, {}},
                      // CR, LF and CR LF all end a line, the last line with or without one.
                      LoadCase{"crLfLineEnds", "[Test]\r\nisi=9\r\n", {0, 9, 0, 1, {}}, {}},
                      LoadCase{"lastLineWithoutEnd", "[Test]\nisi=9", {0, 9, 0, 1, {}}, {}},
                      LoadCase{"carriageReturnLineEnds",
                               "[nStim]\rnStimuli=2\r[Test]\risi=250\rrepeats=3\r[Stimuli]\r"
                               "pair1=a.wav,b.wav\rpair2=c.wav,d.wav\r",
                               {2, 250, 0, 3, {{0, "a.wav", "b.wav"}, {1, "c.wav", "d.wav"}}},
                               {}},
                      // A NUL ends a name or value where it stands; the rest of its line is lost.
                      LoadCase{"nulBytes",
                               "[nStim]\nnStimuli=2\0 junk\n[Test]\nisi=\0"
                               "250\n[Stimuli]\npair1=a.wav\0,b.wav\npair2=c.wav,d.wav\0x\n"s,
                               {2, 100, 0, 1, {{0, "", "a.wav"}, {1, "c.wav", "d.wav"}}},
                               {}},
                      LoadCase{"nulInsideNames",
                               "[nStim\0ulus]\nnStimuli\0x=1\n[Stimuli]\npair1\0=a.wav,b.wav\n"s,
                               {1, 100, 0, 1, {{0, "a.wav", "b.wav"}}},
                               {}},
                      LoadCase{"nulEndsAValueAsInACString",
                               "[nStim]\nnStimuli=1\n[Stimuli]\npair1=l\0,r\n"s,
                               {1, 100, 0, 1, {{0, "", "l"}}},
                               {}},
                      // Refused counts load an empty table and say so.
                      LoadCase{"countOfMinusOne", "[nStim]\nnStimuli=-1\n" + kTwoPairs, kDefaults,
                               "-1"},
                      LoadCase{"countOneAboveTheLargest", "[nStim]\nnStimuli=1000001\n" + kTwoPairs,
                               kDefaults, "1000001"},
                      LoadCase{"countOfInt32Max", "[nStim]\nnStimuli=2147483647\n" + kTwoPairs,
                               kDefaults, "2147483647"},
                      LoadCase{"countOfAllOnesInHex", "[nStim]\nnStimuli=$FFFFFFFF\n" + kTwoPairs,
                               kDefaults, "-1"}),
    [](const auto& row) { return std::string(row.param.name); });

struct SplitCase {
    const char* name;
    const char* value;
    const char* stim1;
    const char* stim2;
};

class PairSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PairSplitTest, SplitsAtTheFirstComma) {
    // The index given is copied into the pair unchanged.
    Pdata pair = splitPair(4, GetParam().value);
    EXPECT_EQ(pair, (Pdata{4, GetParam().stim1, GetParam().stim2}));
}

// The value is split at its first comma only, and no blanks are trimmed. With no comma, the whole
// value becomes the second name and the first is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairSplitTest,
    ::testing::Values(
        SplitCase{"twoNames", "a.wav,b.wav", "a.wav", "b.wav"},
        SplitCase{"laterCommasStayInSecond", "a.wav,b.wav,c.wav", "a.wav", "b.wav,c.wav"},
        SplitCase{"noComma", "a.wav", "", "a.wav"},
        SplitCase{"leadingComma", ",b.wav", "", "b.wav"},
        SplitCase{"trailingComma", "a.wav,", "a.wav", ""},
        SplitCase{"blankAfterCommaKept", "a.wav, b.wav", "a.wav", " b.wav"},
        SplitCase{"empty", "", "", ""}, SplitCase{"commaAlone", ",", "", ""},
        SplitCase{"pathsWithSpaces", "dir a/x y.wav,../z.wav", "dir a/x y.wav", "../z.wav"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ListLineTest, IndexBlankFirstBlankSecond) {
    // The line is the index, a space, the first name, a space, then the second name. An empty
    // first name therefore leaves two spaces side by side, as in "12  x".
    EXPECT_EQ(listLine({0, "a.wav", "b.wav"}), "0 a.wav b.wav");
    EXPECT_EQ(listLine({12, "", "x"}), "12  x");
}

} // namespace

// The number is compared only for Numbered rows.
struct PairKeyCase {
    const char* name;
    const char* key;
    PairKeyKind kind;
    std::uint64_t number;
};

class PairKeyNameTest : public ::testing::TestWithParam<PairKeyCase> {};

// The reader and sonmira-check both take keys through this one rule.
TEST_P(PairKeyNameTest, TellsPairKeysFromOthers) {
    const PairKeyName name = pairKeyName(GetParam().key);
    EXPECT_EQ(name.kind, GetParam().kind);
    // The number is meaningful only for a Numbered key; other kinds leave it unchecked.
    if (GetParam().kind == PairKeyKind::Numbered) {
        EXPECT_EQ(name.number, GetParam().number);
    }
}

// Only "pair" in any case, followed by digits with no leading zero, is Numbered. "pair0" and
// "pair07" are NeverRead, because pairKey never spells them. Signs, trailing letters, other words
// and text before "pair" make a key NotAPairKey. Numbers are kept in 64 bits. Past that they stick
// at UINT64_MAX rather than wrap, so no oversized key can land on a real index.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairKeyNameTest,
    ::testing::Values(PairKeyCase{"first", "pair1", PairKeyKind::Numbered, 1},
                      PairKeyCase{"capitals", "PaIR12", PairKeyKind::Numbered, 12},
                      PairKeyCase{"zero", "pair0", PairKeyKind::NeverRead, 0},
                      PairKeyCase{"leadingZero", "pair07", PairKeyKind::NeverRead, 0},
                      PairKeyCase{"prefixAlone", "pair", PairKeyKind::NotAPairKey, 0},
                      PairKeyCase{"sign", "pair+3", PairKeyKind::NotAPairKey, 0},
                      PairKeyCase{"trailingLetter", "pair3x", PairKeyKind::NotAPairKey, 0},
                      PairKeyCase{"otherWord", "pairs3", PairKeyKind::NotAPairKey, 0},
                      PairKeyCase{"prefixNotFirst", "xpair3", PairKeyKind::NotAPairKey, 0},
                      PairKeyCase{"beyond32Bits", "pair4294967297", PairKeyKind::Numbered,
                                  4294967297u},
                      PairKeyCase{"beyond64Bits", "pair99999999999999999999999",
                                  PairKeyKind::Numbered, UINT64_MAX}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PairKeyTest, SpellsTheKeyTheReaderReads) {
    EXPECT_EQ(pairKey(7), "pair7");
    // pairKey and pairKeyName must round-trip, so every key the reader asks for is one the
    // classifier calls Numbered with the same number.
    EXPECT_EQ(pairKeyName(pairKey(123456)).number, 123456u);
}
