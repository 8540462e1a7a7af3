// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tests/tools/CommandOutcome.h"
#include "tests/tools/ExperimentFolder.h"

#include <gtest/gtest.h>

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

TEST_F(CheckCommand, PrintsParametersPairsFindingsAndRunLength) {
    const Outcome outcome = check({withError});
    const std::string& out = outcome.out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(out.find("Pairs (nStimuli):   2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Pause (isi):        100 ms\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n   0  a.wav  0.300 s  48000 Hz  mono      WAV, Signed 16 bit PCM  "
                       "-12.0 dBFS  a.wav        0.300 s  48000 Hz"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n   1  a.wav  0.300 s  48000 Hz  mono      WAV, Signed 16 bit PCM  "
                       "-12.0 dBFS  missing.wav  -        -         -         does not play\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Findings: 1 error, no warnings\n"
                       "  error:   pair 1: \"missing.wav\": No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Expected length of a run: 0:01.7 (1 repeat x 2 pairs"), std::string::npos)
        << out;
    EXPECT_NE(out.find("not counting 1 pair whose sounds do not play"), std::string::npos) << out;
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
