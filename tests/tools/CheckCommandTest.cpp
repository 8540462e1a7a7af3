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
    return testing::outcomeOf(
        [&](std::ostream& out, std::ostream& err) { return runCheck(arguments, out, err); });
}

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeTone("a.wav", 48000, 0.3);
        folder.writeTone("b.wav", 48000, 0.3, 1020);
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.arguments).status, c.status) << c.name;
    }
}

// The text with every run of blanks and line ends as one blank: what a reader reads, however
// it was wrapped.
std::string asRead(const std::string& text) {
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
    EXPECT_NE(out.find("Pause (isi):        100 ms\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nPair  Sound  Name         Length   Rate      Channels  Format         "
                       "Peak\n"
                       "   0  Stim1  a.wav        0.300 s  48000 Hz  mono      WAV, Signed    "
                       "-12.0 dBFS\n"
                       "                                                       16 bit PCM\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n      Stim2  missing.wav  -        -         -         does not play\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Findings: 1 error, no warnings\n"
                       "  error:   pair 1: \"missing.wav\": No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Expected length of a run: 0:01.7 (1 repeat x 2 pairs"), std::string::npos)
        << out;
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
        EXPECT_LE(widestLine(outcome.out), width) << outcome.out;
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
    EXPECT_EQ(wide.out.find("Stim2  step-02"), std::string::npos) << wide.out;
}

TEST_F(CheckCommand, TsvTableStaysWholeWhateverTheWidth) {
    const Outcome outcome = testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
        return runCheck({"--tsv", good}, out, err, 40);
    });
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')).rfind("pair\tstim1\tstim2\tkind\t", 0),
              0u);
    EXPECT_GT(widestLine(outcome.out), 40u);
}

TEST_F(CheckCommand, NamesTheParameterFileItCannotRead) {
    const std::string absent = (folder.path() / "absent.ini").string();
    const Outcome outcome = check({absent});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "sonmira-check: cannot read parameter file \"" + absent +
                               "\": No such file or directory\n");
}

} // namespace
} // namespace sonmira::check
