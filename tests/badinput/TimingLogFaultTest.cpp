// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLog.h"
#include "run/TrialLoop.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace sonmira::run {
namespace {

using testing::readFile;

// Splits `text` into pieces that each keep their `end` terminator; any text after the last
// terminator is dropped, so "a\nb\nc" with "\n" gives {"a\n", "b\n"}.
std::vector<std::string> lines(const std::string& text, const std::string& end) {
    std::vector<std::string> kept;
    std::size_t from = 0;
    // `at` is found in the loop condition, and `from` then moves past the terminator so the next
    // search starts after it.
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
        kept.push_back(text.substr(from, at - from + end.size()));
    return kept;
}

// Four trials of one pair on the fake media, logged into `log`; the same rows every time.
std::string runFourTrials(const std::string& folder, const std::string& log) {
    setup::TestState test;
    test.ParamFileName = folder + "/params.ini";
    test.ResultsFileName = folder + "/out.dat";
    test.LogFileName = log;
    test.Pairs = {{0, "a.wav", "b.wav"}};
    test.NStimuli = 1;
    test.Repeats = 4;
    testing::FakeMedia media;
    testing::FakeOutput output;
    RandomSource random;
    AnswerState answer;
    ScriptedWindow window(answer);
    // One scripted answer per repetition: each sets Response to 1 when the window waits for an
    // answer, so all four trials are answered alike.
    for (int i = 0; i < 4; ++i)
        window.answersWhenWaiting.push_back([&answer] { answer.Response = 1; });
    TrialLoop loop(test, media, media, output, random, answer, window);
    // Both clocks are pinned to fixed points so that the timing rows of two runs can be compared
    // byte for byte.
    loop.startedAt({std::chrono::steady_clock::time_point{},
                    std::chrono::system_clock::time_point{std::chrono::hours(500'000)}});
    // Any exception from the run comes back as its text; an empty string means the run ended
    // without one.
    try {
        loop.run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The file size limit stops the log inside its third row: the row leaves no trace, the run
// ends with the log's error, and the results file keeps the record of that trial too.
TEST(TimingLogOnFullDisk, CutsTheRowAndKeepsEveryRecord) {
    const testing::TempFolder folder;
    std::ofstream(folder / "params.ini", std::ios::binary) << "[nStim]\nnStimuli=1\n";
    // The file size limit and the ignored signal are set only in a forked child, so the test
    // process keeps writing normally; a null answer means the child died.
    const std::optional<std::string> answer = testing::textFromForkedChild([&]() -> std::string {
        const std::string whole = folder / "whole.tsv";
        if (const std::string error = runFourTrials(folder.path(), whole); !error.empty())
            return "the unlimited run failed: " + error;
        const std::vector<std::string> rows = lines(readFile(whole), "\n");
        ::unlink((folder / "out.dat").c_str());
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        // The limit lets three whole rows in and leaves 5 bytes for the fourth; for example, rows
        // of 40 bytes each give 125, so any longer fourth row cannot be written whole.
        size.rlim_cur = rows[0].size() + rows[1].size() + rows[2].size() + 5;
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            return "cannot set a file size limit";
        const std::string limited = folder / "timing.tsv";
        const std::string error = runFourTrials(folder.path(), limited);
        if (error != "Cannot write to the timing log \"" + limited +
                         "\": File too large; the row was not written")
            return "the run ended with: " + error;
        // The log must end exactly after the third row, with no part of the refused row left.
        if (readFile(limited) != rows[0] + rows[1] + rows[2])
            return "the log holds: " + readFile(limited);
        // The count of CRLF lines is the child's answer, sent back as text.
        return std::to_string(lines(readFile(folder / "out.dat"), "\r\n").size());
    });
    ASSERT_TRUE(answer) << "the child died";
    EXPECT_EQ(*answer, "6") << "three header lines and three records";
}

// Another user's run, with the log in a folder that user cannot write: refused before the
// results file is created.
TEST(TimingLogUnprivileged, LogInAFolderThatCannotBeWrittenRefusesTheRun) {
    const testing::TempFolder folder;
    const std::string params = folder / "params.ini";
    const std::string results = folder / "results/out.dat";
    const std::string log = folder / "locked/timing.tsv";
    std::ofstream(params, std::ios::binary) << "[nStim]\nnStimuli=1\n";
    std::filesystem::create_directory(folder / "results");
    std::filesystem::create_directory(folder / "locked");
    // The params file is readable by anyone; the results folder is writable by anyone, so only the
    // log's folder can block the run.
    ASSERT_EQ(::chmod(params.c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder / "results").c_str(), 0777), 0);
    // The locked folder can be entered but not written, so the log cannot be created there; the
    // test gives write back at its end.
    ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
    // Mode 0711 lets the other user reach files by their paths without listing the folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    // A null result means root could not switch to nobody, and the test is skipped.
    const auto child = testing::runUnprivileged({SONMIRA_RUN_WITH_LOG, params, results, log});
    if (!child)
        GTEST_SKIP() << "running as root without the right to become nobody (65534)";
    EXPECT_EQ(child->exitCode, 1);
    EXPECT_EQ(child->output, "Cannot open the timing log \"" + log + "\": Permission denied");
    // The log is opened before the results file, so a refused log leaves no results file.
    EXPECT_FALSE(std::filesystem::exists(results));
    ::chmod((folder / "locked").c_str(), 0755);
}

} // namespace
} // namespace sonmira::run
