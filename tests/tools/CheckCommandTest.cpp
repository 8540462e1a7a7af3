// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tests/tools/CommandOutcome.h"
#include "tests/tools/ExperimentFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira::check {
namespace {

using testing::ExperimentFolder;

using testing::Outcome;

Outcome check(const std::vector<std::string>& arguments) {
    // Uses runCheck's default width, as when not on a terminal.
    return testing::outcomeOf(
        [&](std::ostream& out, std::ostream& err) { return runCheck(arguments, out, err); });
}

// On a terminal wide enough that no line is wrapped: for cases about what is said.
Outcome checkUnwrapped(const std::vector<std::string>& arguments) {
    return testing::outcomeOf(
        [&](std::ostream& out, std::ostream& err) { return runCheck(arguments, out, err, 250); });
}

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // a.wav is 0.3 s at 48000 Hz. b.wav differs from it only in the fifth argument, 1020.
        folder.writeTone("a.wav", 48000, 0.3);
        folder.writeTone("b.wav", 48000, 0.3, 1020);
        // good.ini names only sounds that exist. warning.ini has a single pair, a.wav and b.wav.
        // error.ini's second pair names missing.wav, which is never written.
        good = folder.writeFile("good.ini", "[nStim]\nnStimuli=2\n[Test]\nisi=500\nrepeats=2\n"
                                            "[Stimuli]\npair1=a.wav,a.wav\npair2=a.wav,b.wav\n");
        withWarning = folder.writeFile("warning.ini", "[nStim]\nnStimuli=1\n"
                                                      "[Stimuli]\npair1=a.wav,b.wav\n");
        withError = folder.writeFile("error.ini", "[nStim]\nnStimuli=2\n"
                                                  "[Stimuli]\npair1=a.wav,a.wav\n"
                                                  "pair2=a.wav,missing.wav\n");
    }

    ExperimentFolder folder;
    std::string good;
    std::string withWarning;
    std::string withError;
};

TEST_F(CheckCommand, ExitsByTheWorstFinding) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    // Status 0 for a good run, warnings alone, or help; 1 for an error in the experiment; 2 for a
    // parameter file that cannot be read and for any misuse of the command line.
    const Case cases[] = {
        {"good experiment", {good}, 0},
        {"warnings only", {withWarning}, 0},
        {"a missing sound", {withError}, 1},
        {"missing parameter file", {(folder.path() / "absent.ini").string()}, 2},
        {"a folder for a parameter file", {folder.path().string()}, 2},
        {"no arguments", {}, 2},
        {"two parameter files", {good, withError}, 2},
        {"unknown option", {"--fast", good}, 2},
        {"help", {"--help"}, 0},
        {"orders beside the table for programs", {"--tsv", "--orders", "1", good}, 2},
        {"no orders", {"--orders", "0", good}, 2},
    };
    for (const Case& c : cases) {
        // The case name in the message tells which row failed.
        EXPECT_EQ(check(c.arguments).status, c.status) << c.name;
    }
}

// The text with every run of blanks and line ends as one blank: what a reader reads, however
// it was wrapped.
std::string asRead(const std::string& text) {
    // Blanks and line ends become one blank, and leading ones are dropped. For example, "a \n  b"
    // gives "a b". Tabs are kept as they are.
    std::string read;
    for (const char c : text) {
        if (c != ' ' && c != '\n')
            read += c;
        else if (!read.empty() && read.back() != ' ')
            read += ' ';
    }
    return read;
}

std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0;
    std::istringstream lines(text);
    // getline drops the line end, so the width is the line's bytes without it.
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, line.size());
    return widest;
}

// Not on a terminal the report is kept to 80 columns: each sound of a pair on a line of its
// own, the wide table being the --tsv one.
TEST_F(CheckCommand, PrintsParametersPairsFindingsAndRunLength) {
    const Outcome outcome = check({withError});
    const std::string& out = outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(out.find("Pairs (nStimuli):   2\n"), std::string::npos) << out;
    // error.ini sets no isi, so 100 ms is what the report shows without the key.
    EXPECT_NE(out.find("Pause (isi):        100 ms\n"), std::string::npos) << out;
    // The format does not fit within 80 columns beside the other fields, so it goes on a
    // continuation line under its column.
    EXPECT_NE(out.find("\nPair  Sound  Name         Length   Rate      Channels  Format         "
                       "Peak\n"
                       "   0  Stim1  a.wav        0.300 s  48000 Hz  mono      WAV, Signed    "
                       "-12.0 dBFS\n"
                       "                                                       16 bit PCM\n"),
              std::string::npos)
        << out;
    // A sound that does not play gets dashes for what could not be read.
    EXPECT_NE(out.find("\n      Stim2  missing.wav  -        -         -         does not play\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Findings: 1 error, no warnings\n"
                       "  error: pair 1: \"missing.wav\": No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Expected length of a run: 0:01.7 (1 repeat x 2 pairs"), std::string::npos)
        << out;
    // Compared as read, because wrapping may break this phrase across lines.
    EXPECT_NE(asRead(out).find("not counting 1 pair whose sounds do not play"), std::string::npos)
        << out;
}

// Long names and findings, as a real experiment has them, in terminals of several widths; a
// terminal wide enough keeps each pair on one line.
TEST_F(CheckCommand, FitsTheTerminalsWidth) {
    folder.writeTone("step-01-reference-tone.wav", 48000, 0.3);
    folder.writeTone("step-02-a-little-louder-and-longer.wav", 48000, 0.4, 1000, 0.9);
    const std::string experiment = folder.writeFile(
        "long.ini", "[nStim]\nnStimuli=1\n[Stimuli]\npair1=step-01-reference-tone.wav,"
                    "step-02-a-little-louder-and-longer.wav\n");
    for (const std::size_t width : {80u, 100u, 132u}) {
        const Outcome outcome = testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
            return runCheck({experiment}, out, err, width);
        });
        // Every line, findings included, must fit the width.
        EXPECT_LE(widestLine(outcome.out), width) << outcome.out;
        // The finding about the lengths, 0.3 s against 0.4 s, must say 100.0 ms whatever the
        // width.
        EXPECT_NE(asRead(outcome.out)
                      .find("\"step-02-a-little-louder-and-longer.wav\" differ in "
                            "length by 100.0 ms"),
                  std::string::npos)
            << outcome.out;
    }
    const Outcome wide = testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
        return runCheck({experiment}, out, err, 250);
    });
    EXPECT_NE(wide.out.find("\n   0  step-01-reference-tone.wav  0.300 s"), std::string::npos)
        << wide.out;
    // At 250 columns both sounds share the pair's line, so no line starts with Stim2 for it.
    EXPECT_EQ(wide.out.find("Stim2  step-02"), std::string::npos) << wide.out;
}

TEST_F(CheckCommand, TsvTableStaysWholeWhateverTheWidth) {
    const Outcome outcome = testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
        return runCheck({"--tsv", good}, out, err, 40);
    });
    // rfind with position 0 tests whether the first line starts with the TSV column names.
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')).rfind("pair\tstim1\tstim2\tkind\t", 0),
              0u);
    // Wider than 40 columns: the TSV table is never wrapped to the width.
    EXPECT_GT(widestLine(outcome.out), 40u);
}

// Four pairs of two sounds, two repetitions; `keys` go under [Test].
std::string withTrialOrder(const ExperimentFolder& folder, const std::string& keys) {
    // Four pairs cover each order of a.wav and b.wav, so the orders previewed are told apart.
    return folder.writeFile("order.ini", "[nStim]\nnStimuli=4\n[Test]\nrepeats=2\n" + keys +
                                             "[Stimuli]\npair1=a.wav,a.wav\npair2=a.wav,b.wav\n"
                                             "pair3=b.wav,a.wav\npair4=b.wav,b.wav\n");
}

std::string afterFindings(const std::string& out) {
    // Returns what follows the line that gives the run's length. The whole output comes back when
    // no such line exists.
    const std::size_t end = out.find("\nExpected length of a run:");
    return end == std::string::npos ? out : out.substr(out.find('\n', end + 1) + 1);
}

struct TrialOrderCase {
    const char* name;
    std::string keys;
    std::vector<std::string> options;
    int status;
    // Whole text after the run length for a case with status 0, and a piece of the findings for
    // one that fails.
    std::string says; // in the findings, or all that follows the run length
};

// The preview texts are exact, seeds included, so any change in how orders are drawn from a seed
// shows here.
const TrialOrderCase kTrialOrderCases[] = {
    {"no keys, no preview", "", {}, 0, ""},
    // Every first run after a program start, as the program presents it.
    {"no keys, the first runs after a start",
     "",
     {"--orders", "2"},
     0,
     "\nTrial order: no seed: the same orders after every program start, each run drawing on "
     "from the one before\n\n"
     "First 2 runs after the program starts, each trial as Pair:Order (Order 1 plays Stim2 "
     "first):\n"
     "  run 1, seed 22695478\n"
     "    repetition 1: 0:0 1:0 2:0 3:1\n"
     "    repetition 2: 1:1 0:1 3:1 2:1\n"
     "  run 2, seed 5635690665920389378\n"
     "    repetition 1: 3:0 0:1 1:1 2:1\n"
     "    repetition 2: 0:1 1:1 2:0 3:1\n"},
    {"a seed number",
     "seed=20261217\n",
     {},
     0,
     "\nTrial order: seed=20261217: every run starts from seed 20261217, the same order for "
     "every subject\n"},
    {"a subject's seed and orders",
     "seed=subject\norder=nodoublets\n",
     {"--subject", "Anna", "--orders", "1"},
     0,
     "\nTrial order: seed=subject: each subject their own order, the same in every run; subject "
     "\"Anna\" starts from seed 1470930550300165275\n"
     "             order=nodoublets: a repetition never opens with the pair the one before "
     "ended on\n\n"
     "First 1 run after the program starts, subject \"Anna\", each trial as Pair:Order (Order 1 "
     "plays Stim2 first):\n"
     "  run 1, seed 1470930550300165275\n"
     "    repetition 1: 1:1 2:0 3:0 0:0\n"
     "    repetition 2: 2:1 0:1 1:1 3:1\n"},
    {"subject seed without a subject",
     "seed=subject\n",
     {"--orders", "1"},
     0,
     "\nTrial order: seed=subject: each subject their own order, the same in every run "
     "(--subject NAME shows a subject's seed)\n"
     "Each subject's orders depend on their name: --subject NAME shows them.\n"},
    {"clock",
     "seed=clock\n",
     {"--orders", "3"},
     0,
     "\nTrial order: seed=clock: a new order at every START TEST, from the clock\n"
     "The orders depend on the moment START TEST is pressed; none can be shown before.\n"},
    {"a seed that cannot be read",
     "seed=-5\n",
     {"--orders", "1"},
     1,
     "  error: seed=-5 under [Test] is not a decimal number from 0 to 18446744073709551615, "
     "\"subject\" or \"clock\": START TEST refuses\n"},
    {"an order that cannot be read",
     "order=balanced\n",
     {},
     1,
     "  error: order=balanced under [Test] is neither \"shuffle\" nor \"nodoublets\": START "
     "TEST refuses\n"},
};

TEST_F(CheckCommand, SaysWhatTheSeedAndOrderMakeOfTheRuns) {
    for (const TrialOrderCase& c : kTrialOrderCases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(withTrialOrder(folder, c.keys));
        const Outcome outcome = checkUnwrapped(arguments);
        EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.err;
        if (c.status == 0) {
            // For a run that passes, everything after the run length must match exactly.
            EXPECT_EQ(afterFindings(outcome.out), c.says) << c.name;
        } else {
            EXPECT_NE(outcome.out.find(c.says), std::string::npos) << c.name << ": " << outcome.out;
            // An empty tail means the run length is the last thing printed: a refused run gets no
            // preview.
            EXPECT_EQ(afterFindings(outcome.out), "") << c.name << ": no preview of a refused run";
        }
    }
}

// With one pair every repetition opens with the pair the one before ended on.
TEST_F(CheckCommand, WarnsThatNoDoubletsCannotBeKeptWithOnePair) {
    const Outcome outcome = checkUnwrapped(
        {"--orders", "1",
         folder.writeFile("one-pair.ini", "[nStim]\nnStimuli=1\n[Test]\nrepeats=3\nseed=7\n"
                                          "order=nodoublets\n[Stimuli]\npair1=a.wav,b.wav\n")});
    const std::string said = "order=nodoublets with 1 pair: no order can keep a repetition from "
                             "opening with the pair the one before ended on; that needs two "
                             "pairs or more";
    // Given once as a warning among the findings, and once more indented under the trial order
    // line.
    EXPECT_NE(outcome.out.find("  warning: " + said + "\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("             " + said + "\n"), std::string::npos)
        << "the preview's line: " << outcome.out;
    // The promise that a repetition never opens with the last pair must not appear, since it
    // cannot be kept.
    EXPECT_EQ(outcome.out.find("never opens with"), std::string::npos) << outcome.out;
}

TEST_F(CheckCommand, SeedOrOrderUnderAnotherSectionIsNotRead) {
    const Outcome outcome = checkUnwrapped({folder.writeFile(
        "misplaced.ini", "[nStim]\nnStimuli=1\nSeed=subject\n[Stimuli]\npair1=a.wav,b.wav\n"
                         "order=nodoublets\n")});
    // The key is named as spelled ("Seed"), with the section it was found under and the section
    // the program reads.
    EXPECT_NE(outcome.out.find("  warning: key \"Seed\" under [nStim] is not read: the program "
                               "looks for it under [Test]\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  warning: key \"order\" under [Stimuli] is not read"),
              std::string::npos)
        << outcome.out;
}

TEST_F(CheckCommand, NamesTheParameterFileItCannotRead) {
    const std::string absent = (folder.path() / "absent.ini").string();
    const Outcome outcome = check({absent});
    // Nothing goes to standard output; the message on standard error carries the command's name,
    // the path, and the system's text for the error.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "sonmira-check: cannot read parameter file \"" + absent +
                               "\": No such file or directory\n");
}

} // namespace
} // namespace sonmira::check
