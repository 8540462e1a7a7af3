// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/ExperimentCheck.h"
#include "tools/check/SessionFindings.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/tools/ExperimentFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace sonmira::check {
namespace {

using testing::ExperimentFolder;

// Puts each finding on one line with its severity in front, in the order of check.findings. The
// result serves for exact comparisons and as the message when a test fails.
std::string findingsText(const ExperimentCheck& check) {
    std::string text;
    for (const Finding& finding : check.findings) {
        text +=
            (finding.severity == Severity::Error ? "error: " : "warning: ") + finding.text + "\n";
    }
    return text;
}

// True if any finding has this severity and contains text anywhere. This lets a case test one
// finding whatever else the file raises.
bool hasFinding(const ExperimentCheck& check, Severity severity, std::string_view text) {
    return std::any_of(check.findings.begin(), check.findings.end(), [&](const Finding& finding) {
        return finding.severity == severity && finding.text.find(text) != std::string::npos;
    });
}

// Four 48 kHz tones, one 44.1 kHz tone, a file that is not a sound, one name with no file.
class MixedExperiment : public ::testing::Test {
protected:
    // The four 48 kHz tones differ in frequency, so no two hold the same samples. b.wav is twice
    // as long as the rest, and broken.wav holds only the first bytes of a WAV header. With
    // repeats=2 and isi=200 the run length below is worked out. The pictures are there so
    // feedback=1 raises nothing.
    void SetUp() override {
        folder.writeTone("a.wav", 48000, 0.25, 1000);
        folder.writeTone("b.wav", 48000, 0.5, 1010);
        folder.writeTone("c.wav", 48000, 0.25, 1020);
        folder.writeTone("d.wav", 48000, 0.25, 1040);
        folder.writeTone("rate-44100.wav", 44100, 0.25, 1000);
        folder.writeFile("broken.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
        folder.writeFeedbackPicture("Tick.bmp");
        folder.writeFeedbackPicture("Cross.bmp");
        parameters = folder.writeFile("mixed.ini", "[nStim]\nnStimuli=6\n"
                                                   "[Test]\nisi=200\nfeedback=1\nrepeats=2\n"
                                                   "[Stimuli]\n"
                                                   "pair1=a.wav,a.wav\n"
                                                   "pair2=a.wav,b.wav\n"
                                                   "pair3=c.wav,rate-44100.wav\n"
                                                   "pair4=d.wav,missing.wav\n"
                                                   "pair5=broken.wav,b.wav\n"
                                                   "pair6=c.wav,c.wav\n");
    }

    ExperimentFolder folder;
    std::string parameters;
};

TEST_F(MixedExperiment, FindsTheMissingTheBrokenAndTheOddRate) {
    // The whole text is compared, so the order of the findings counts. Pair numbers start at 0:
    // pair4, the key with missing.wav, is reported as "pair 3".
    const ExperimentCheck check = checkExperiment(parameters);
    EXPECT_TRUE(check.hasErrors());
    EXPECT_EQ(
        findingsText(check),
        "error: pair 3: \"missing.wav\": No such file or directory\n"
        "error: pair 4: \"broken.wav\": " +
            *check
                 .sounds[static_cast<std::size_t>(
                     std::find(check.soundNames.begin(), check.soundNames.end(), "broken.wav") -
                     check.soundNames.begin())]
                 .problem +
            "\n"
            "warning: pair 2: \"rate-44100.wav\": 44100 Hz, 1 channel while most files "
            "are 48000 Hz, 1 channel: the player reopens the output for it, which delays "
            "its start by the time the opening takes\n"
            "warning: pair 1: \"a.wav\" and \"b.wav\" differ in length by 250.0 ms, more than "
            "5.0 ms: the subject may answer the length\n"
            "warning: pair 2: \"c.wav\" and \"rate-44100.wav\" cannot play on one output stream "
            "(rates of 48000 Hz and 44100 Hz): the player opens one for each, so the gap "
            "between them is not the Isi\n");
}

TEST_F(MixedExperiment, DecodesEachDistinctNameOnce) {
    const ExperimentCheck check = checkExperiment(parameters);
    // Names appear in the order the pairs first use them. c.wav turns up again in pair6 but is not
    // added a second time, which leaves seven names.
    EXPECT_EQ(check.soundNames,
              (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "rate-44100.wav", "d.wav",
                                        "missing.wav", "broken.wav"}));
    ASSERT_EQ(check.pairSounds.size(), 6u);
    // pairSounds holds indexes into sounds, so a name used twice points at the same report.
    EXPECT_EQ(check.pairSounds[0].stim1, check.pairSounds[0].stim2);
    EXPECT_EQ(check.pairSounds[1].stim1, check.pairSounds[0].stim1);

    // Index 1 is b.wav, following the order of soundNames. writeTone with no level given yields
    // the 0.25 peak checked here.
    const SoundReport& b = check.sounds[1];
    EXPECT_TRUE(b.playable());
    EXPECT_DOUBLE_EQ(b.seconds, 0.5);
    EXPECT_EQ(b.rate, 48000);
    EXPECT_EQ(b.channels, 1);
    EXPECT_NEAR(b.peak, 0.25, 1e-3);
    EXPECT_EQ(b.clippedSamples, 0);
    EXPECT_EQ(b.format, "WAV, Signed 16 bit PCM");
}

TEST_F(MixedExperiment, LeavesUnplayablePairsOutOfTheRunLength) {
    const ExperimentCheck check = checkExperiment(parameters);
    // The two pairs left out are pair4 (missing.wav) and pair5 (broken.wav).
    EXPECT_EQ(check.runLength.pairsLeftOut, 2u);
    // Per repetition: (a a) 0.5 s, (a b) 0.75 s, (c 44.1k) 0.5 s, (c c) 0.5 s of sound,
    // and 0.2 s pause + 1 s after the answer for each of the four pairs.
    EXPECT_NEAR(check.runLength.seconds, 2 * (2.25 + 4 * 1.2), 1e-9);
}

// Given by a relative name, the files resolve against the working directory: the decoder's
// message then names the full path, which the finding leaves out as the table names the file.
TEST(ExperimentCheck, FindingsOfARelativeParameterFileGiveTheReasonOnly) {
    ExperimentFolder folder;
    folder.writeTone("a.wav", 48000, 0.1);
    folder.writeFile("case.ini", "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,missing.wav\n");
    const std::filesystem::path start = std::filesystem::current_path();
    // The working directory is changed for this call only and set back right after it.
    std::filesystem::current_path(folder.path());
    const ExperimentCheck check = checkExperiment("case.ini");
    std::filesystem::current_path(start);
    EXPECT_NE(
        findingsText(check).find("error: pair 0: \"missing.wav\": No such file or directory\n"),
        std::string::npos)
        << findingsText(check);
}

TEST(ExperimentCheck, RefusesParameterFilesItCannotRead) {
    ExperimentFolder folder;
    // A missing file and a folder both throw ParameterFileError.
    EXPECT_THROW(checkExperiment((folder.path() / "absent.ini").string()), ParameterFileError);
    EXPECT_THROW(checkExperiment(folder.path().string()), ParameterFileError);
    try {
        checkExperiment("/nonexistent/test.ini");
        FAIL() << "no error";
    } catch (const ParameterFileError& error) {
        // The message quotes the path exactly as given and adds the system's reason.
        EXPECT_STREQ(error.what(), "cannot read parameter file \"/nonexistent/test.ini\": No such "
                                   "file or directory");
    }
}

// One parameter-file case: a name for failure messages, the text placed before kPairs, and the
// severity and piece of text a finding must have.
struct FindingCase {
    const char* name;
    const char* ini;
    Severity severity;
    const char* text;
};

// One "same" pair and one "different" pair, so the pair checks raise nothing of their own in the
// key cases.
constexpr const char* kPairs = "[Stimuli]\npair1=a.wav,a.wav\npair2=a.wav,b.wav\n";

// Every case but the first two has the good sounds a.wav and b.wav beside it.
const FindingCase kFindings[] = {
    {"count under the wrong section", "[Test]\nnStimuli=2\n", Severity::Warning,
     "key \"nStimuli\" under [Test] is not read: the program looks for it under [nStim]"},
    {"no count", "[Test]\nnStimuli=2\n", Severity::Error, "no pairs: nStimuli under [nStim]"},
    {"refused count", "[nStim]\nnStimuli=-3\n", Severity::Error, "gives nStimuli=-3"},
    {"isi under the wrong section", "[nStim]\nnStimuli=2\nisi=5\n", Severity::Warning,
     "key \"isi\" under [nStim] is not read"},
    {"pair under the wrong section", "[nStim]\nnStimuli=2\npair1=a.wav,a.wav\n", Severity::Warning,
     "key \"pair1\" under [nStim] is not read: pairs are read under [Stimuli]"},
    {"keys beyond the count", "[nStim]\nnStimuli=1\n", Severity::Warning,
     "1 pair key beyond nStimuli = 1 will be ignored: pair2"},
    {"missing pair key", "[nStim]\nnStimuli=3\n", Severity::Error,
     "pair 2: no key pair3 under [Stimuli], so both names are empty"},
    {"isi not a number", "[nStim]\nnStimuli=2\n[Test]\nisi=abc\n", Severity::Warning,
     "isi = \"abc\" under [Test] is not a number the program reads: it uses 100"},
    {"repeats 0", "[nStim]\nnStimuli=2\n[Test]\nrepeats=0\n", Severity::Warning,
     "repeats = 0: a run writes its header and plays nothing"},
    {"negative isi", "[nStim]\nnStimuli=2\n[Test]\nisi=-20\n", Severity::Warning,
     "isi = -20 is negative: the program pauses 0 ms"},
    {"feedback 2", "[nStim]\nnStimuli=2\n[Test]\nfeedback=2\n", Severity::Warning,
     "feedback = 2: only 1 turns feedback on"},
    {"feedback without pictures", "[nStim]\nnStimuli=2\n[Test]\nfeedback=1\n", Severity::Error,
     "feedback picture \"../Images/Tick.bmp\""},
    // START TEST refuses these runs before anything is written.
    {"log is the parameter file", "[nStim]\nnStimuli=2\n[Log]\nfile=case.ini\n", Severity::Error,
     "(file= under [Log]) is the same file as the parameter file"},
    {"log is the parameter file by another path", "[nStim]\nnStimuli=2\n[Log]\nfile=./case.ini\n",
     Severity::Error, "(file= under [Log]) is the same file as the parameter file"},
    {"tab in the logged output's name",
     "[nStim]\nnStimuli=2\n[Output]\ndevice=lab\tphones\n[Log]\nfile=timing.tsv\n", Severity::Error,
     "the output's name holds a TAB (character 9), which would break the rows of the timing log"},
};

// Each case gets a new folder holding a.wav and b.wav but no feedback pictures, which is why
// feedback=1 yields an error. The first two cases share their text and each checks a different
// finding of it.
TEST(ExperimentCheck, FindsWhatTheParameterFileMeansForARun) {
    for (const FindingCase& c : kFindings) {
        ExperimentFolder folder;
        folder.writeTone("a.wav", 48000, 0.1);
        folder.writeTone("b.wav", 48000, 0.1, 2000);
        // The file is always called case.ini. This is why file=case.ini and file=./case.ini in
        // [Log] both name the parameter file itself.
        const std::string path = folder.writeFile("case.ini", std::string(c.ini) + kPairs);
        const ExperimentCheck check = checkExperiment(path);
        EXPECT_TRUE(hasFinding(check, c.severity, c.text)) << c.name << ":\n"
                                                           << findingsText(check);
    }
}

// One case of the pairs: two [Stimuli] lines under nStimuli=2, and the finding they must raise.
struct PairCase {
    const char* name;
    const char* pairs; // [Stimuli] lines for two pairs
    Severity severity;
    const char* text;
};

// Pair numbers in the findings start at 0. copy-of-a.wav is written with the same arguments as
// a.wav, so it holds the same samples under another name.
const PairCase kPairFindings[] = {
    {"no comma", "pair1=a.wav\npair2=a.wav,b.wav\n", Severity::Error,
     "pair 0: Stim1 is empty (pair1=a.wav, which has no comma)"},
    {"blank after the comma", "pair1=a.wav, b.wav\npair2=a.wav,a.wav\n", Severity::Error,
     "pair 0: \" b.wav\": No such file or directory (the name begins or ends with a blank)"},
    {"no same pair", "pair1=a.wav,b.wav\npair2=b.wav,a.wav\n", Severity::Warning,
     "no \"same\" pair"},
    {"no different pair", "pair1=a.wav,a.wav\npair2=b.wav,b.wav\n", Severity::Warning,
     "no \"different\" pair"},
    {"one file under two names", "pair1=a.wav,./a.wav\npair2=a.wav,a.wav\n", Severity::Warning,
     "pair 0: \"a.wav\" and \"./a.wav\" are the same file, yet the pair counts as \"different\""},
    {"a copy of a file", "pair1=a.wav,copy-of-a.wav\npair2=a.wav,a.wav\n", Severity::Warning,
     "\"a.wav\" and \"copy-of-a.wav\" hold the same samples"},
    {"clipped file", "pair1=a.wav,clipped.wav\npair2=a.wav,a.wav\n", Severity::Warning,
     "pair 0: \"clipped.wav\": 2600 samples at full scale (clipped)"},
    {"stereo among mono", "pair1=a.wav,stereo.wav\npair2=a.wav,b.wav\n", Severity::Warning,
     "\"stereo.wav\": 48000 Hz, 2 channels while most files are 48000 Hz, 1 channel"},
    // START TEST refuses these runs: the names would break the results file's lines.
    {"tab in a name", "pair1=a.wav,\tb.wav\npair2=a.wav,a.wav\n", Severity::Error,
     "the second name of pair 0 (key pair1) holds a TAB (character 9), which would break the "
     "lines of the results file"},
    {"control character in a name", "pair1=a.wav,b.wav\npair2=a\x1b.wav,a.wav\n", Severity::Error,
     "the first name of pair 1 (key pair2) holds a control character (character 27)"},
};

TEST(ExperimentCheck, FindsWhatThePairsMeanForARun) {
    for (const PairCase& c : kPairFindings) {
        // Every case gets a new folder with the same six sounds, so each case's pairs find all the
        // files they name.
        ExperimentFolder folder;
        folder.writeTone("a.wav", 48000, 0.1);
        folder.writeTone("copy-of-a.wav", 48000, 0.1);
        folder.writeTone("b.wav", 48000, 0.1, 2000);
        // Half again as loud as full scale: the crests are cut flat.
        folder.writeTone("clipped.wav", 48000, 0.1, 1000, 1.5, 1, 0.0);
        folder.writeTone("stereo.wav", 48000, 0.1, 1000, 0.25, 2);
        const std::string path =
            folder.writeFile("case.ini", std::string("[nStim]\nnStimuli=2\n[Stimuli]\n") + c.pairs);
        const ExperimentCheck check = checkExperiment(path);
        EXPECT_TRUE(hasFinding(check, c.severity, c.text)) << c.name << ":\n"
                                                           << findingsText(check);
    }
}

// The setup window loads the file by its whole path, which every row of the log repeats.
TEST(ExperimentCheck, FindsALineBreakInTheLoggedParameterFilePath) {
    ExperimentFolder folder;
    folder.writeTone("a.wav", 48000, 0.1);
    folder.writeTone("b.wav", 48000, 0.1, 2000);
    // A folder name with a line feed in it. The pairs reach the sounds through ../, and [Log]
    // file= puts the path into the timing log.
    const std::filesystem::path inner = folder.path() / "lab\nstudy";
    std::filesystem::create_directory(inner);
    const std::string path = (inner / "case.ini").string();
    std::ofstream(path) << "[nStim]\nnStimuli=2\n[Log]\nfile=timing.tsv\n[Stimuli]\n"
                           "pair1=../a.wav,../a.wav\npair2=../a.wav,../b.wav\n";
    const ExperimentCheck check = checkExperiment(path);
    EXPECT_TRUE(hasFinding(check, Severity::Error,
                           "the parameter file's path holds a line feed (LF, character 10), "
                           "which would break the rows of the timing log"))
        << findingsText(check);
}

// The pictures are written, so feedback=1 raises nothing, and the two pairs give one "same" and
// one "different".
TEST(ExperimentCheck, FindsNothingInAGoodExperiment) {
    ExperimentFolder folder;
    folder.writeTone("a.wav", 48000, 0.1);
    folder.writeTone("b.wav", 48000, 0.1, 2000);
    folder.writeFeedbackPicture("Tick.bmp");
    folder.writeFeedbackPicture("Cross.bmp");
    const ExperimentCheck check = checkExperiment(folder.writeFile(
        "good.ini", std::string("[nStim]\nnStimuli=2\n[Test]\nfeedback=1\n") + kPairs));
    EXPECT_EQ(findingsText(check), "");
    // 2 pairs x (0.2 s of sound + 0.1 s default pause + 1 s after the answer), one repeat.
    EXPECT_NEAR(check.runLength.seconds, 2.6, 1e-9);
}

} // namespace
} // namespace sonmira::check

namespace sonmira::check {
namespace {

// What START TEST refuses of the session's keys is an error of the check, and the check says
// where the test window opens among the screens there are (offscreen: one screen).
TEST(SessionCheck, NamesTheScreensAndRefusesWhatStartTestRefuses) {
    testing::ExperimentFolder folder;
    folder.writeTone("a.wav", 48000, 0.25, 1000);
    const std::string base = "[nStim]\nnStimuli=1\n[Stimuli]\npair1=a.wav,a.wav\n";
    // Sets QT_QPA_PLATFORM for this test's scope only, so the screen survey sees the single
    // offscreen screen.
    const testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");

    // The instructions file is resolved against the parameter file's folder, as the expected path
    // shows.
    const ExperimentCheck missing = checkExperiment(folder.writeFile(
        "missing.ini", base + "[Session]\ninstructions=read-me.txt\n[Window]\nscreen=HDMI-9\n"));
    EXPECT_TRUE(hasFinding(missing, Severity::Error,
                           "Cannot read the instructions file \"" + folder.path().string() +
                               "/read-me.txt\": No such file or directory: START TEST refuses"))
        << findingsText(missing);
    EXPECT_TRUE(hasFinding(missing, Severity::Error,
                           "The screen \"HDMI-9\" given by screen= in [Window] does not exist; "
                           "the screens are 1 \""))
        << findingsText(missing);
    ASSERT_TRUE(missing.screens.asked);
    ASSERT_EQ(missing.screens.screens.size(), 1U);
    const ScreenSurvey::Screen& screen = missing.screens.screens.front();
    // The screen's name and size come from the survey itself, so the expected text holds for
    // whatever the offscreen screen reports.
    EXPECT_EQ(testWindowText(missing.params.Session.Window, missing.screens),
              "Test window: none: the screen \"HDMI-9\" does not exist, so START TEST refuses the "
              "run\n"
              "Screens: screen 1 \"" +
                  screen.name + "\" (" + std::to_string(screen.width) + " x " +
                  std::to_string(screen.height) + " at 0,0)\n");

    // With read-me.txt written, the same keys pass. screen=1 names the screen by its number.
    folder.writeFile("read-me.txt", "Listen.");
    const ExperimentCheck found = checkExperiment(folder.writeFile(
        "found.ini",
        base +
            "[Session]\ninstructions=read-me.txt\n[Window]\nscreen=1\nfullscreen=1\nscale=1.5\n"));
    EXPECT_FALSE(found.hasErrors()) << findingsText(found);

    // The [Practice] keys, repeats among them, are read, so no finding names the section.
    const ExperimentCheck practice = checkExperiment(folder.writeFile(
        "practice.ini", base + "[Practice]\nnStimuli=1\npair1=a.wav,a.wav\nrepeats=2\n"));
    EXPECT_EQ(findingsText(practice).find("[Practice]"), std::string::npos)
        << "its keys are read: " << findingsText(practice);
    EXPECT_FALSE(practice.hasErrors()) << findingsText(practice);

    const ExperimentCheck broken = checkExperiment(
        folder.writeFile("broken.ini", base + "[Practice]\nnStimuli=1\npair1=a.wav,gone.wav\n"));
    // Practice pairs are numbered from 1, "practice pair 1" for pair1, unlike the main pairs,
    // which count from 0.
    EXPECT_TRUE(
        hasFinding(broken, Severity::Error, "practice pair 1: \"gone.wav\" cannot be played: "))
        << findingsText(broken);
    // Full screen and scale 1.5 both show in the window line, and the list of screens follows it.
    EXPECT_EQ(testWindowText(found.params.Session.Window, found.screens),
              "Test window: full screen on screen 1 \"" + screen.name + "\" (" +
                  std::to_string(screen.width) + " x " + std::to_string(screen.height) +
                  " at 0,0), controls scaled by 1.5\nScreens: screen 1 \"" + screen.name + "\" (" +
                  std::to_string(screen.width) + " x " + std::to_string(screen.height) +
                  " at 0,0)\n");
}

TEST(SessionCheck, WithoutADisplayTheScreenIsNamedAsWritten) {
    // With an empty ScreenSurvey the screen stays as written, "2", and the text says no display
    // was asked. A scale of 1.0 adds no text about scaling.
    EXPECT_EQ(testWindowText({"2", false, 1.0}, ScreenSurvey{}),
              "Test window: at its designed place on the screen \"2\" (no display to ask which "
              "screens there are)\n");
    // An empty screen name with full screen picks the screen the setup window is on.
    EXPECT_EQ(testWindowText({"", true, 1.0}, ScreenSurvey{}),
              "Test window: full screen on the screen the setup window is on\n");
}

} // namespace
} // namespace sonmira::check
