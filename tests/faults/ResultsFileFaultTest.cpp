// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/Patience.h"
#include "tests/faults/RunSteps.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonmira::faults {
namespace {

namespace fs = std::filesystem;

using testing::kNobody;

ExperimentPlan twoPairs(int rate) {
    ExperimentPlan plan;
    plan.rate = rate;
    plan.pairs = {{"a.wav", "a.wav"}, {"a.wav", "b.wav"}};
    plan.repeats = 3;
    plan.sounds["a.wav"] = noiseBurst(rate, 150, 1);
    plan.sounds["b.wav"] = noiseBurst(rate, 150, 2);
    return plan;
}

void startRun(SonmiraProgram& program, const std::string& parameterFile,
              const std::string& resultsName) {
    program.loadParameters(parameterFile);
    program.setResultsFile(resultsName);
    program.runTest();
    program.clickStartTest();
}

// Permissions do not bind root, so as root the program runs as nobody.
TEST(ProgramResultsFileFault, FolderMadeReadOnlyBeforeStartIsNamedAndTheRunCanStartOnceFixed) {
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs setpriv (util-linux) to run the program as nobody";
    FaultScene scene;
    const std::string parameterFile = writeExperiment(scene.folder.path(), twoPairs(48000));
    const fs::path results = fs::path(scene.folder.path()) / "experiment/results";
    fs::create_directory(results);
    fs::permissions(scene.folder.path(), fs::perms(0755));
    fs::permissions(results, fs::perms(0555));
    ProgramOptions options = scene.programOptions();
    if (root)
        options.user = kNobody;

    SonmiraProgram program(scene.desktop, options);
    startRun(program, parameterFile, "results/Out.dat");
    EXPECT_EQ(program.waitForErrorMessage(), "Cannot open the results file \"results/Out.dat\" (" +
                                                 fs::canonical(results).string() +
                                                 "/Out.dat): Permission denied.");
    program.closeErrorBox();
    EXPECT_TRUE(program.testWindowShown());
    EXPECT_FALSE(fs::exists(results / "Out.dat"));

    // Nothing was played or drawn: once the folder is writable, START TEST starts the run.
    // (Its first sound then fails: nobody may not reach the sound server.)
    fs::permissions(results, fs::perms(0777));
    program.clickStartTest();
    waitUntil("the header block",
              [&] { return readResults((results / "Out.dat").string()).headerLines.size() == 3; });
}

// A results file that takes no byte when the run starts.
struct FullFileCase {
    std::string name;
    // Typed as the results file's name, given the scene's folder.
    std::function<std::string(const std::string& folder)> resultsName;
    std::string subject;               // typed when not empty
    std::vector<std::string> launcher; // starts the program under the row's limits
    std::string reason;

    friend void PrintTo(const FullFileCase& row, std::ostream* out) { *out << row.name; }
};

class ProgramResultsFileFull : public ::testing::TestWithParam<FullFileCase> {};

TEST_P(ProgramResultsFileFull, EndsTheRunNamingTheFileAndStopClosesTheWindow) {
    FaultScene scene;
    const std::string parameterFile = writeExperiment(scene.folder.path(), twoPairs(48000));
    ProgramOptions options = scene.programOptions();
    options.launcher = GetParam().launcher;
    SonmiraProgram program(scene.desktop, options);
    if (!GetParam().subject.empty())
        program.setSubject(GetParam().subject);
    const std::string resultsName = GetParam().resultsName(scene.folder.path());
    startRun(program, parameterFile, resultsName);

    EXPECT_EQ(program.waitForErrorMessage(), "Cannot write to the results file \"" + resultsName +
                                                 "\": " + GetParam().reason +
                                                 "; the header was not written.");
    program.closeErrorBox();
    EXPECT_TRUE(program.testWindowShown());
    program.clickStopTest();
    waitUntil("the test window to close", [&] { return !program.testWindowShown(); });
    if (fs::is_regular_file(resultsName)) {
        EXPECT_EQ(fs::file_size(resultsName), 0u) << "the part of the header that fitted was kept";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramResultsFileFull,
    ::testing::Values(FullFileCase{"FullDevice",
                                   [](const std::string&) { return "/dev/full"; },
                                   "",
                                   {},
                                   "No space left on device"},
                      // A write past the limit raises SIGXFSZ, which kills a program that does
                      // not ignore it before the message or the cut-back. The limit, 512 bytes,
                      // leaves room for the message but not for the long subject's header.
                      FullFileCase{"FileSizeLimit",
                                   [](const std::string& folder) { return folder + "/Out.dat"; },
                                   std::string(500, 's'),
                                   {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\"", SONMIRA_PROGRAM},
                                   "File too large"}),
    [](const ::testing::TestParamInfo<FullFileCase>& row) { return row.param.name; });

// On Linux a file whose folder is removed stays writable through the open descriptor: unless
// the program notices, the rest of the run is written where nobody can read it.
TEST(ProgramResultsFileFault, FolderRemovedDuringRunIsNamedAndEndsTheRun) {
    const char* rate = std::getenv("SONMIRA_SOUND_SERVER_RATE");
    if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr || rate == nullptr)
        GTEST_SKIP() << "needs the private sound server: run through ctest";
    FaultScene scene;
    const std::string parameterFile =
        writeExperiment(scene.folder.path(), twoPairs(std::atoi(rate)));
    const fs::path folder = fs::path(scene.folder.path()) / "results";
    fs::create_directory(folder);
    const std::string resultsFile = (folder / "Out.dat").string();
    SonmiraProgram program(scene.desktop, scene.programOptions());
    startRun(program, parameterFile, resultsFile);
    waitForHeader(program, resultsFile);
    answerTrial(program, resultsFile, Answer::Same);
    answerTrial(program, resultsFile, Answer::Different);

    fs::remove_all(folder);
    const std::string message = *waitUntil("a message about the removed results file", [&] {
        if (!program.testWindowShown())
            throw std::runtime_error("The run went on to its end without a message: its "
                                     "records after the folder was removed are lost");
        if (program.errorBox())
            return std::optional<std::string>(program.waitForErrorMessage());
        program.clickAnswer(Answer::Same);
        return std::optional<std::string>();
    });
    EXPECT_EQ(message.rfind("Cannot write to the results file \"" + resultsFile + "\": ", 0), 0u)
        << message;
    program.closeErrorBox();
    EXPECT_TRUE(program.testWindowShown());
}

} // namespace
} // namespace sonmira::faults
