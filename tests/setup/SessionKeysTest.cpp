// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/SessionKeys.h"
#include "setup/InstructionsFile.h"
#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

using namespace sonmira::setup;

namespace {

// A one-pair main table that reads without a problem, so each case can check that its extra
// sections leave the main table as it is (Pairs.size() is 1).
const std::string kTable = "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,b.wav\n";

// Puts `sections` after the pair table and reads the whole text as a parameter file named
// "exp.ini"; that name is what the problem text quotes.
LoadResult readWith(const std::string& sections) {
    return readParameters(ProfileFile::parse(kTable + sections), "exp.ini");
}

struct SessionCase {
    const char* name;
    const char* sections;                           // the text after the pair table
    // Starts from a default SessionSettings and sets only the fields the row's sections should
    // change.
    std::function<void(SessionSettings&)> expected; // applied to the defaults
    // A piece the problem text must contain; the empty string means the load must report no
    // problem at all.
    const char* problem;                            // part of the problem; empty: none
};

class SessionKeysTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionKeysTest, ReadsTheSectionsOrNamesTheKey) {
    const SessionCase& row = GetParam();
    // Session is compared with the expected settings even when a problem is reported, so a refused
    // key must leave the settings at their defaults.
    const LoadResult loaded = readWith(row.sections);
    SessionSettings expected;
    row.expected(expected);
    EXPECT_EQ(loaded.params.Session, expected);
    ASSERT_EQ(loaded.params.Pairs.size(), 1U) << "the main table reads as without the sections";
    if (*row.problem == '\0') {
        // The streamed message is only evaluated when the check fails, that is when problem is
        // set, so the dereference never meets an empty optional.
        EXPECT_FALSE(loaded.problem) << *loaded.problem;
        EXPECT_FALSE(loaded.params.SessionProblem);
        return;
    }
    ASSERT_TRUE(loaded.params.SessionProblem);
    // The load's own problem must be the session problem itself, not a separate one.
    EXPECT_EQ(loaded.problem, loaded.params.SessionProblem);
    EXPECT_NE(loaded.problem->find(row.problem), std::string::npos) << *loaded.problem;
}

// Keeps the defaults; used both where the sections set nothing and where a key is refused.
const auto kNothing = [](SessionSettings&) {};

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionKeysTest,
    ::testing::Values(
        SessionCase{"NoSectionsAddNothing", "", kNothing, ""},
        SessionCase{"EmptyValuesAreAbsent",
                    "[Session]\ninstructions=\nbreak_every=\nbreak_text=\nend_text=\n"
                    "progress=\n[Window]\nscreen=\nfullscreen=\nscale=\n",
                    kNothing, ""},
        SessionCase{"EveryKeyWithTheFilesRules",
                    "[session]\nINSTRUCTIONS = \"read me.txt\"\nBreak_Every=0x10\n"
                    "break_text='Rest now.'\nend_text=Thank you.\nprogress=1\n"
                    "[window]\nScreen=HDMI-1\nfullscreen=1\nscale=1.5\n",
                    [](SessionSettings& s) {
                        // Section and key names match in any case, spaces around "=" are dropped,
                        // and both double and single quotes are taken off the value.
                        s.Instructions = "read me.txt";
                        // "0x10" is read as hexadecimal, giving 16.
                        s.BreakEvery = 16;
                        s.BreakText = "Rest now.";
                        s.EndText = "Thank you.";
                        s.Progress = true;
                        // Screen name, fullscreen flag and scale, in the order the struct declares
                        // them.
                        s.Window = {"HDMI-1", true, 1.5};
                    },
                    ""},
        SessionCase{"ScreenByNumber", "[Window]\nscreen=2\n",
                    [](SessionSettings& s) { s.Window.Screen = "2"; }, ""},
        SessionCase{"ScaleAtItsLimits", "[Window]\nscale=0.5\n",
                    [](SessionSettings& s) { s.Window.Scale = 0.5; }, ""},
        SessionCase{"PracticeBlockLikeTheMainTable",
                    "[Practice]\nnStimuli=2\npair2=p.wav,q.wav\nPAIR1=p.wav,p.wav\npair3=x,y\n"
                    "repeats=3\n",
                    [](SessionSettings& s) {
                        // Practice pairs are kept in number order and indexed from 0 (PAIR1, in
                        // any case, becomes index 0); pair3 lies beyond nStimuli=2 and is not
                        // read.
                        s.Practice.Pairs = {{0, "p.wav", "p.wav"}, {1, "p.wav", "q.wav"}};
                        s.Practice.Repeats = 3;
                    },
                    ""},
        SessionCase{"PracticeFeedbackOff", "[Practice]\nnStimuli=1\npair1=p,q\nfeedback=0\n",
                    [](SessionSettings& s) {
                        s.Practice.Pairs = {{0, "p", "q"}};
                        // feedback=0 turns practice feedback off.
                        s.Practice.Feedback = 0;
                    },
                    ""},
        SessionCase{"BreakEveryZero", "[Session]\nbreak_every=0\n", kNothing,
                    "break_every=0 in [Session]"},
        SessionCase{"BreakEveryNotANumber", "[Session]\nbreak_every=ten\n", kNothing,
                    "break_every=ten in [Session]; a break comes after every N trials"},
        SessionCase{"ProgressNotAFlag", "[Session]\nprogress=yes\n", kNothing,
                    "progress=yes in [Session]; the value must be 0 or 1"},
        SessionCase{"FullScreenTwo", "[Window]\nfullscreen=2\n", kNothing,
                    "fullscreen=2 in [Window]; the value must be 0 or 1"},
        SessionCase{"ScaleTooLarge", "[Window]\nscale=4.5\n", kNothing,
                    "scale=4.5 in [Window]; the scale must be a decimal number from 0.5 to 4"},
        SessionCase{"ScaleWithAComma", "[Window]\nscale=1,5\n", kNothing, "scale=1,5"},
        SessionCase{"ScreenZero", "[Window]\nscreen=0\n", kNothing,
                    "screen=0 in [Window]; screens are numbered from 1"},
        SessionCase{"PracticeCountNegative", "[Practice]\nnStimuli=-1\n", kNothing,
                    "nStimuli=-1 in [Practice]; a pair count must be 0 to"},
        SessionCase{"FirstProblemNamed", "[Session]\nprogress=2\n[Window]\nscale=9\n",
                    [](SessionSettings&) {}, "progress=2"}),
    [](const ::testing::TestParamInfo<SessionCase>& row) { return row.param.name; });

// The full text: the file name first, then the key and section, the rule, and an example value;
// scale=0 is below the lowest allowed scale of 0.5.
TEST(SessionKeys, AProblemStillNamesTheFile) {
    const LoadResult loaded = readWith("[Window]\nscale=0\n");
    ASSERT_TRUE(loaded.problem);
    EXPECT_EQ(*loaded.problem, "The parameter file \"exp.ini\" gives scale=0 in [Window]; the "
                               "scale must be a decimal number from 0.5 to 4, e.g. 1.5");
}

// A screen is found by its name in any case, or by a number counted from 1; a number past the
// list, an unknown name or an empty list gives nullopt.
TEST(ChooseScreen, ByNameWithoutCaseOrByNumberFromOne) {
    const std::vector<std::string> names{"VGA-0", "HDMI-1", "3"};
    EXPECT_EQ(chooseScreen("hdmi-1", names), 1U);
    EXPECT_EQ(chooseScreen("1", names), 0U);
    // "3" is both the name of index 2 and the number of the third screen, so either reading gives
    // index 2.
    EXPECT_EQ(chooseScreen("3", names), 2U) << "a name that is a number is that screen";
    EXPECT_EQ(chooseScreen("2", names), 1U);
    EXPECT_EQ(chooseScreen("4", names), std::nullopt);
    EXPECT_EQ(chooseScreen("DP-1", names), std::nullopt);
    EXPECT_EQ(chooseScreen("1", {}), std::nullopt);
}

// The refusal lists each screen with its number from 1 and its quoted name, or says that there are
// none.
TEST(ChooseScreen, TheRefusalNamesTheScreensThereAre) {
    EXPECT_EQ(missingScreenText("DP-1", {"VGA-0", "HDMI-1"}),
              "The screen \"DP-1\" given by screen= in [Window] does not exist; the screens are "
              "1 \"VGA-0\", 2 \"HDMI-1\".");
    EXPECT_EQ(missingScreenText("2", {}),
              "The screen \"2\" given by screen= in [Window] does not exist; the window system "
              "lists no screens.");
}

// Places a box from a 675x446 design, scaled by the factor and centred on the screen.
TEST(CentredBox, ControlsKeepTheirPlaceInTheCentredScaledDesign) {
    const Box area{0, 0, 675, 446};
    // At scale 1 the design's offset is (1920-675)/2 = 622.5 and (1080-446)/2 = 317, so {24, 88}
    // lands at 646 (646.5) and 405.
    EXPECT_EQ(centredBox({24, 88, 305, 305}, area, 1920, 1080, 1.0), (Box{646, 405, 305, 305}));
    // At scale 2 the design is 1350x892, with offsets (1920-1350)/2 = 285 and (1080-892)/2 = 94.
    EXPECT_EQ(centredBox(area, area, 1920, 1080, 2.0), (Box{285, 94, 1350, 892}));
    EXPECT_EQ(centredBox({552, 408, 99, 25}, area, 675, 446, 1.0), (Box{552, 408, 99, 25}))
        << "an area of the designed size changes nothing";
}

class InstructionsFileTest : public ::testing::Test {
protected:
    // Writes exact bytes (binary mode, with no newline translation) into the temporary folder and
    // returns the path.
    std::string write(const char* name, const std::string& bytes) {
        const std::string path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const sonmira::testing::TempFolder m_folder;
};

TEST_F(InstructionsFileTest, ReadsTheEncodingsOfTheParameterFile) {
    // The UTF-8 byte-order mark is dropped, and both CRLF and a lone CR become LF.
    EXPECT_EQ(readInstructions(write("utf8.txt", "\xEF\xBB\xBFH\xC3\xB6r zu.\r\nDann\rklicken.\n")),
              "H\xC3\xB6r zu.\nDann\nklicken.\n");
    // The length 8 is given explicitly because the UTF-16LE bytes contain NULs; the text with its
    // mark comes out as UTF-8.
    EXPECT_EQ(readInstructions(write("utf16.txt", std::string("\xFF\xFEH\0\xF6\0r\0", 8))),
              "H\xC3\xB6r");
    EXPECT_EQ(readInstructions(write("latin1.txt", "H\xF6r")), "H\xF6r") << "8-bit as it is";
}

// A file that cannot be read raises InstructionsError carrying the path and the system's text for
// the error; a folder is refused the same way.
TEST_F(InstructionsFileTest, AFileThatCannotBeReadIsNamed) {
    const std::string missing = m_folder / "missing.txt";
    try {
        readInstructions(missing);
        FAIL() << "read a missing file";
    } catch (const InstructionsError& error) {
        EXPECT_EQ(error.file(), missing);
        EXPECT_EQ(error.reason(), "No such file or directory");
    }
    EXPECT_THROW(readInstructions(m_folder.path()), InstructionsError);
}

} // namespace
