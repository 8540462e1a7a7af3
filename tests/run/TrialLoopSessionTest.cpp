// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "run/ResultsFile.h"
#include "run/TimingLogFormat.h"
#include "run/TrialLoop.h"
#include "tests/run/TrialLoopRun.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace sonmira::run {
namespace {

using testing::FakeMedia;
using Ms = std::chrono::milliseconds;

using testing::readFile;

// A run of two pairs, twice (four trials), with the session's keys the test sets.
class TrialLoopSession : public TrialLoopRun {
protected:
    // Two practice pairs, one whose names differ and one with the same name twice; with one repeat
    // the practice adds two trials, which the tests show are played before the test's trials and
    // write no records.
    void usePractice() {
        m_test.Session.Practice.Pairs = {{0, "p.wav", "q.wav"}, {1, "p.wav", "p.wav"}};
        m_test.Session.Practice.Repeats = 1;
    }
    // The text is written byte for byte in binary mode, so a CRLF given here reaches the loop
    // unchanged; the first test expects it shown as a plain LF.
    void useInstructions(const std::string& text) {
        m_test.Session.Instructions = m_folder / "instructions.txt";
        std::ofstream(m_test.Session.Instructions, std::ios::binary) << text;
    }
    // Every wait answered "different", or, where a text is shown, continued after 2.5 s; each
    // continue notes how many trials had been played by then.
    void answerAll(int answers, int texts) {
        // One handler per expected wait, so a test must count its answers and its texts;
        // BreakPlaces checks that the queue ends empty, which proves no wait was left over or
        // missing.
        for (int i = 0; i < answers + texts; ++i)
            m_window.answersWhenWaiting.push_back([this, click = m_window.continueAfter(Ms(2500))] {
                // The handler decides at the time of the wait: a text line last in the window log
                // means this wait is a text's Continue, and anything else is an answer wait.
                if (!m_window.log.empty() && m_window.log.back().starts_with("text ")) {
                    // Each trial plays two sounds, so half the played count is the number of
                    // trials before this text; for example, six sounds played means a break after
                    // three trials.
                    m_textsAfterTrials.push_back(m_media.played().size() / 2);
                    click();
                } else {
                    // 1 is the "different" answer; the feedback test below relies on it when it
                    // expects a tick for a pair whose names differ.
                    m_answer.Response = 1;
                }
            });
    }
    // Each call builds a fresh loop whose run starts at 0 on the fake clock, while the fixture's
    // media, window and random source carry over between calls.
    void run() { loop().run(); }
    // Only the records are compared; the header lines beginning with ';' are dropped.
    std::vector<std::string> records() { return recordLines(readFile(m_test.ResultsFileName)); }
    std::vector<std::map<std::string, std::string>> logRows() {
        // The timing log is read only from LogFileName, so just the tests that set that name have
        // rows to check.
        return namedRows(readFile(m_test.LogFileName));
    }
    // The texts the window showed, each with its button.
    std::vector<std::string> texts() const {
        // Text lines are kept in the order shown, with the feedback, progress and "answer buttons"
        // lines left out.
        std::vector<std::string> shown;
        for (const std::string& line : m_window.log)
            if (line.starts_with("text "))
                shown.push_back(line);
        return shown;
    }

    // Filled by the answerAll handlers, one entry per text continued, in the order the texts were
    // shown.
    std::vector<std::size_t> m_textsAfterTrials;
    // A copy of the window log taken while the run's first sound plays, so it shows what had been
    // drawn before any sound.
    std::vector<std::string> m_progressAtFirstSound;
};

// The line ScriptedWindow logs for a break that gives no text of its own, so the default text and
// its Continue button.
const std::string kBreakText =
    "text \"" + std::string(setup::kDefaultBreakText) + "\" with Continue";

TEST_F(TrialLoopSession, InstructionsThenContinueThenTheFirstTrial) {
    useInstructions("Listen to both sounds.\r\nThen answer.");
    // Four answers for the four trials and one continue for the instructions.
    answerAll(4, 1);
    run();
    ASSERT_FALSE(m_window.log.empty());
    EXPECT_EQ(m_window.log[0], "text \"Listen to both sounds.\nThen answer.\" with Continue");
    EXPECT_EQ(m_window.log[1], "answer buttons");
    // No sound had been played when the instructions were continued, so the text comes before the
    // first trial and not after it.
    EXPECT_EQ(m_textsAfterTrials, (std::vector<std::size_t>{0})) << "clicked before any sound";
    EXPECT_EQ(records().size(), 4U);
}

// The instructions are read before the results file is opened, so a failed read leaves no file and
// no media calls behind.
TEST_F(TrialLoopSession, AnInstructionsFileThatCannotBeReadRefusesBeforeTheResultsFile) {
    m_test.Session.Instructions = m_folder / "missing.txt";
    try {
        run();
        FAIL() << "the run started";
    } catch (const RunRefused& error) {
        // The message carries the path as it was set and the system's text for the failed open.
        EXPECT_EQ(std::string(error.what()),
                  "Cannot start the test: Cannot read the instructions file \"" +
                      m_test.Session.Instructions + "\": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(m_test.ResultsFileName));
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(TrialLoopSession, ASessionKeyThatCouldNotBeReadRefusesTheRun) {
    // Any text in SessionProblem refuses the run, whatever it says; the text here only has to be
    // non-empty.
    m_test.SessionProblem = "The parameter file \"p.ini\" gives scale=9 in [Window]; ...";
    EXPECT_THROW(run(), RunRefused);
    EXPECT_FALSE(std::filesystem::exists(m_test.ResultsFileName));
}

struct BreakCase {
    const char* name;
    // The value given to Session.BreakEvery.
    std::int32_t every;
    std::vector<std::size_t> afterTrials; // how many trials were played before each break
};

class BreakPlaces : public TrialLoopSession, public ::testing::WithParamInterface<BreakCase> {};

// With four trials a break falls after trial N, 2N and so on, but never after trial 4; for
// example, every 3 gives one break after trial 3, because the next would be after trial 6, and
// every 4 gives none, because the only one would follow the last trial.
TEST_P(BreakPlaces, AfterEveryNTrialsButNotAfterTheLast) {
    m_test.Session.BreakEvery = GetParam().every;
    answerAll(4, static_cast<int>(GetParam().afterTrials.size()));
    run();
    EXPECT_EQ(m_textsAfterTrials, GetParam().afterTrials);
    // Every break shows the default text with a Continue button.
    EXPECT_EQ(texts(), std::vector<std::string>(GetParam().afterTrials.size(), kBreakText));
    EXPECT_EQ(records().size(), 4U);
    // The handlers are all used up, so the waits were exactly four answers plus one per break.
    EXPECT_TRUE(m_window.answersWhenWaiting.empty());
}

// The test names come from each row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, BreakPlaces,
                         ::testing::Values(BreakCase{"EveryTrial", 1, {1, 2, 3}},
                                           BreakCase{"EveryThree", 3, {3}},
                                           BreakCase{"EveryTwo", 2, {2}},
                                           BreakCase{"TheNumberOfTrials", 4, {}},
                                           BreakCase{"MoreThanTheTrials", 5, {}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TrialLoopSession, TheBreakComesAfterThePauseAndItsTextIsTheFiles) {
    // A break after the second trial, so the first eight window lines cover two trials of feedback
    // and then the break.
    m_test.Session.BreakEvery = 2;
    m_test.Session.BreakText = "Rest.";
    // With feedback on, each answered trial logs show, load and hide in place of the single hide.
    m_test.Feedback = 1;
    // Every answer is "different": trial 0 plays the same name twice, so it gets a cross, and
    // trial 1 plays two different names, so it gets a tick.
    answerAll(4, 1);
    run();
    // Trial 1's feedback is shown and hidden again before the break. Trial 0 is "c.wav" twice.
    const std::vector<std::string> expected{
        "show", "load ../Images/Cross.bmp",     "hide",          "show", "load ../Images/Tick.bmp",
        "hide", "text \"Rest.\" with Continue", "answer buttons"};
    // Only the first eight lines are compared; the later lines belong to trials 2 and 3.
    ASSERT_GE(m_window.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(m_window.log.begin(), m_window.log.begin() + 8), expected);
}

TEST_F(TrialLoopSession, StopInABreakEndsTheRunAndRecordsTheNextTrialUnplayed) {
    // A break after every trial, so the first break comes right after trial 0's answer.
    m_test.Session.BreakEvery = 1;
    m_test.LogFileName = m_folder / "timing.tsv";
    // The first wait is trial 0's answer, "same", for a pair whose names match.
    m_window.answersWhenWaiting.push_back([this] { m_answer.Response = 0; });
    // The second wait is the break's Continue; a stop set there ends the run from inside the
    // break.
    m_window.answersWhenWaiting.push_back([this] { m_answer.StopRequested = true; });
    run();
    // The trial after the break is drawn and recorded with -1, with its names in the table's order
    // and order 1, but it is never played.
    EXPECT_EQ(records(),
              (std::vector<std::string>{"0\t1\t1\tc.wav\tc.wav\t0", "1\t0\t1\ta.wav\tb.wav\t-1"}));
    // Two sounds means only trial 0 was played.
    EXPECT_EQ(m_media.played().size(), 2U);
    EXPECT_EQ(texts(), (std::vector<std::string>{kBreakText}));
    EXPECT_EQ(m_window.log.back(), kBreakText) << "the answer buttons are not shown again";
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2U);
    // Trial 0 had no break before it, so its field is empty.
    EXPECT_EQ(rows[0].at("break_before_ms"), "");
    // The unplayed trial has no onset, so that field is empty.
    EXPECT_EQ(rows[1].at("first_onset_ms"), "");
    EXPECT_FALSE(rows[1].at("break_before_ms").empty()) << "the break up to the stop";
}

TEST_F(TrialLoopSession, TheLogGivesEachTrialsPhaseAndTheBreakBeforeIt) {
    // A break every three trials; with two practice trials and four test trials the tests below
    // show the count runs over test trials only.
    m_test.Session.BreakEvery = 3;
    m_test.LogFileName = m_folder / "timing.tsv";
    usePractice();
    // Six answers for two practice and four test trials, and one continue for the single break.
    answerAll(6, 1);
    run();
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 6U);
    std::vector<std::string> phases;
    std::vector<std::string> breaks;
    std::vector<std::string> nums;
    for (const auto& row : rows) {
        phases.push_back(row.at("phase"));
        breaks.push_back(row.at("break_before_ms"));
        nums.push_back(row.at("num"));
    }
    EXPECT_EQ(phases,
              (std::vector<std::string>{"practice", "practice", "test", "test", "test", "test"}));
    // The only break falls before test trial 3, after three test trials; if practice trials were
    // counted it would have come before test trial 1. Its length is the scripted 2.5 s, written
    // with two decimals.
    EXPECT_EQ(breaks, (std::vector<std::string>{"", "", "", "", "", "2500.00"}));
    // Test numbering starts again at 0 after the practice.
    EXPECT_EQ(nums, (std::vector<std::string>{"0", "1", "0", "1", "2", "3"}));
    // The practice and the test rows give the same seed.
    EXPECT_EQ(rows[0].at("seed"), rows[2].at("seed"));
}

TEST_F(TrialLoopSession, PracticeLeavesTheResultsAndTheTestsOrdersAsWithout) {
    // Three repeats of two pairs, so six test trials with no practice.
    m_test.Repeats = 3;
    answerAll(6, 0);
    run();
    const std::string without = readFile(m_test.ResultsFileName);
    const std::vector<std::string> playedWithout = m_media.played();

    // Runs add to an existing results file, as the header-only test shows, so the file is removed
    // to let the second run's bytes be compared alone.
    std::filesystem::remove(m_test.ResultsFileName);
    m_media = FakeMedia{};
    // A fresh source starts from the same state as the first run's source, so the test part must
    // draw the same orders unless the practice changes the draws.
    m_random = RandomSource{};
    m_window.log.clear();
    // Two practice repeats of two pairs add four practice trials.
    usePractice();
    m_test.Session.Practice.Repeats = 2;
    answerAll(4 + 6, 0);
    run();

    EXPECT_EQ(readFile(m_test.ResultsFileName), without) << "byte for byte";
    const std::vector<std::string> played = m_media.played();
    // Eight more sounds, from four practice trials of two sounds each.
    ASSERT_EQ(played.size(), 8U + playedWithout.size());
    const std::vector<std::string> practice(played.begin(), played.begin() + 8);
    for (const std::string& name : practice)
        EXPECT_TRUE(name == "p.wav" || name == "q.wav") << "practice first: " << name;
    EXPECT_EQ(std::vector<std::string>(played.begin() + 8, played.end()), playedWithout);
    // Four pictures in all, one for each practice trial and none for the six test trials.
    EXPECT_EQ(std::count(m_window.log.begin(), m_window.log.end(), "load ../Images/Tick.bmp") +
                  std::count(m_window.log.begin(), m_window.log.end(), "load ../Images/Cross.bmp"),
              4)
        << "practice feedback is on by default, the test's off";
}

TEST_F(TrialLoopSession, APracticeSoundThatCannotBePlayedEndsTheRun) {
    usePractice();
    // The practice's different-name pair plays q.wav, which fails when it is played.
    m_media.failOn("q.wav", "Cannot play \"q.wav\": broken");
    answerAll(2, 0);
    // The play error ends the whole run, and the test part never starts.
    EXPECT_THROW(run(), media::PlayError);
    EXPECT_TRUE(records().empty());
    // The failing sound is not in the played list, and only practice p.wav sounds were played
    // before it.
    for (const std::string& name : m_media.played())
        EXPECT_EQ(name, "p.wav") << "nothing after the failing sound";
}

TEST_F(TrialLoopSession, StopDuringPracticeRecordsTheFirstTestTrialUnplayed) {
    usePractice();
    // A stop in the first practice trial's answer wait.
    m_window.answersWhenWaiting.push_back([this] { m_answer.StopRequested = true; });
    run();
    // The first test trial is drawn and recorded with -1 even though the stop came in the
    // practice; no practice trial is recorded.
    EXPECT_EQ(records(), (std::vector<std::string>{"0\t1\t1\tc.wav\tc.wav\t-1"}));
    EXPECT_EQ(m_media.played().size(), 2U);
}

// The check before trial 1 reports a change, so the first practice trial's two sounds are played
// and the second practice trial's never start; unlike a test trial, nothing is recorded with -1.
TEST_F(TrialLoopSession, AChangedOutputEndsThePracticeBeforeItsSounds) {
    usePractice();
    m_output.changeBefore(1, "The volume was moved to 50 %.");
    answerAll(1, 0);
    EXPECT_THROW(run(), OutputChanged);
    EXPECT_EQ(m_media.played().size(), 2U);
    EXPECT_TRUE(records().empty());
}

TEST_F(TrialLoopSession, TheEndTextAfterTheLastTrialButNotAfterAStop) {
    // The end text has its own Close button in place of Continue.
    m_test.Session.EndText = "Thank you.";
    answerAll(4, 1);
    run();
    EXPECT_EQ(m_window.log.back(), "text \"Thank you.\" with Close");
    // The text came after all four trials.
    EXPECT_EQ(m_textsAfterTrials, (std::vector<std::size_t>{4}));

    // The second run uses the same fixture with a cleared window log; a stop in the first answer
    // wait must show no end text.
    m_window.log.clear();
    m_window.answersWhenWaiting.push_back([this] { m_answer.StopRequested = true; });
    run();
    EXPECT_TRUE(texts().empty());
}

TEST_F(TrialLoopSession, ProgressBeforeEachTrialsSounds) {
    m_test.Session.Progress = true;
    // The snapshot is taken while the run's first sound plays.
    m_media.duringPlay(0, [this] { m_progressAtFirstSound = m_window.log; });
    answerAll(4, 0);
    run();
    std::vector<std::string> lines;
    for (const std::string& line : m_window.log)
        if (line.starts_with("Trial "))
            lines.push_back(line);
    // One progress line per trial, counted from 1 and out of the total of four.
    EXPECT_EQ(lines, (std::vector<std::string>{"Trial 1 of 4", "Trial 2 of 4", "Trial 3 of 4",
                                               "Trial 4 of 4"}));
    // Only the progress line was drawn before the first sound; nothing else came before it.
    EXPECT_EQ(m_progressAtFirstSound, (std::vector<std::string>{"Trial 1 of 4"}));
}

TEST_F(TrialLoopSession, WithoutTheKeysTheWindowShowsNothingNew) {
    answerAll(4, 0);
    run();
    // With no session keys and feedback unset, each trial leaves just the picture box's hide in
    // the log.
    EXPECT_EQ(m_window.log, (std::vector<std::string>{"hide", "hide", "hide", "hide"}));
}

} // namespace
} // namespace sonmira::run
