// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialLoop.h"
#include "run/ResultsFile.h"
#include "run/RunOrder.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>

namespace sonmira::run {
namespace {

namespace fs = std::filesystem;
using testing::FakeMedia;
using Ms = std::chrono::milliseconds;

// Each test has its own folder for the results file, one repeat and feedback off; the pairs come
// from usePairs.
class TrialLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_test.ResultsFileName = (m_dir / "out.dat").string();
        m_test.Subject = "S1";
        m_test.Isi = 100;
        m_test.Repeats = 1;
        // Feedback 0 means each trial only hides the picture box, as the sound, pause and sound
        // test shows.
        m_test.Feedback = 0;
    }

    // The count is kept equal to the table's size; the table test below sets the two apart on
    // purpose.
    void usePairs(std::vector<setup::Pdata> pairs) {
        m_test.NStimuli = static_cast<std::int32_t>(pairs.size());
        m_test.Pairs = std::move(pairs);
    }
    // Pair i is named s<i>a.wav and s<i>b.wav, so the played list shows both the pair and its
    // order; order 1 plays the b sound first.
    void usePairs(int n) {
        std::vector<setup::Pdata> pairs;
        for (int i = 0; i < n; ++i)
            pairs.push_back(
                {i, "s" + std::to_string(i) + "a.wav", "s" + std::to_string(i) + "b.wav"});
        usePairs(std::move(pairs));
    }
    // Each handler answers one wait; waits beyond those queued are left to the test's other
    // scripting.
    void answerEveryWait(int times, std::int32_t response) {
        for (int i = 0; i < times; ++i)
            m_window.answersWhenWaiting.push_back(
                [this, response] { m_answer.Response = response; });
    }
    // The first trial's break: its 300 ms sounds and the 100 ms pause between them end at
    // 700 ms.
    static constexpr Ms kInTheFirstBreak{1200};
    // The subject answers the first trial, then STOP is clicked in its break.
    void answerThenStopInTheBreak(std::int32_t response) {
        answerEveryWait(1, response);
        // The fake media runs the click at 1200 ms, within the one-second break from 700 to 1700
        // ms, because the second trial's first sound starts at 1700 ms.
        m_media.at(kInTheFirstBreak, [this] { m_window.clickStop(); });
    }
    void run() {
        // Each call builds a fresh loop, so only the fixture's objects, such as the random source,
        // carry state from one run to the next.
        TrialLoop(m_test, m_media, m_media, m_output, m_random, m_answer, m_window).run();
    }

    std::string results() { return testing::readFile(m_dir / "out.dat"); }
    std::vector<std::string> records() {
        std::vector<std::string> lines;
        // Splits on CRLF and drops header lines starting with ';'; text after the last CRLF is
        // ignored, so an unfinished last line would not be counted.
        std::string text = results();
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            if (text[start] != ';')
                lines.push_back(text.substr(start, end - start));
        return lines;
    }
    // The first field of every record.
    std::vector<std::string> nums() {
        std::vector<std::string> firstFields;
        for (const auto& line : records())
            firstFields.push_back(line.substr(0, line.find('\t')));
        return firstFields;
    }
    std::vector<std::string> presentedRecords(std::uint64_t seed);
    std::string record(int num, int pair, int order, int response) {
        // The pair index is also the table position, since usePairs numbers pair i at position i.
        const auto& p = m_test.Pairs[static_cast<std::size_t>(pair)];
        // Stim1 and Stim2 stay in the table's order whatever the order field says; in the first
        // test, record(3, 3, 1, 1) names s3a then s3b while the media played s3b first.
        return std::to_string(num) + "\t" + std::to_string(pair) + "\t" + std::to_string(order) +
               "\t" + p.Stim1 + "\t" + p.Stim2 + "\t" + std::to_string(response);
    }

    const testing::TempFolder m_folder;
    // Declared after m_folder, so the folder exists before its path is read; the window likewise
    // follows m_answer, which it is built from.
    const fs::path m_dir = m_folder.path();
    setup::TestState m_test;
    FakeMedia m_media;
    testing::FakeOutput m_output;
    RandomSource m_random;
    AnswerState m_answer;
    ScriptedWindow m_window{m_answer};
};

// The media log line for the pause after each answered trial, 1000 ms as the sound, pause and
// sound test shows.
const std::string kBreak = "paused " + std::to_string(kBreakAfterTrialMs) + " ms";
const std::string kLoadTick = std::string("load ") + setup::kTickPicture;
const std::string kLoadCross = std::string("load ") + setup::kCrossPicture;

// Three header lines, each ended by CRLF, with the subject after a TAB.
const std::string kHeader = ";------------------------------------------------\r\n"
                            ";Subject=\tS1\r\n"
                            ";Num Pair Order Stim1 Stim2 Response \r\n";

TEST_F(TrialLoopTest, CompleteRunPlaysAndRecordsTheFirstSequenceAfterStart) {
    usePairs(4);
    m_test.Repeats = 2;
    for (int i = 0; i < 8; ++i)
        m_window.answersWhenWaiting.push_back([this, i] { m_answer.Response = i % 2; });
    run();

    // Repetition 0 presents pairs 0 1 2 3 with orders 0 0 0 1, repetition 1 pairs 1 0 3 2
    // with orders 1 1 1 1: the sequence of every first run after the program starts.
    EXPECT_EQ(records(),
              (std::vector<std::string>{record(0, 0, 0, 0), record(1, 1, 0, 1), record(2, 2, 0, 0),
                                        record(3, 3, 1, 1), record(4, 1, 1, 0), record(5, 0, 1, 1),
                                        record(6, 3, 1, 0), record(7, 2, 1, 1)}));
    // The file starts with the header before the eight records.
    EXPECT_EQ(results().substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(
        m_media.played(),
        (std::vector<std::string>{"s0a.wav", "s0b.wav", "s1a.wav", "s1b.wav", "s2a.wav", "s2b.wav",
                                  "s3b.wav", "s3a.wav", "s1b.wav", "s1a.wav", "s0b.wav", "s0a.wav",
                                  "s3b.wav", "s3a.wav", "s2b.wav", "s2a.wav"}));
}

TEST_F(TrialLoopTest, EachTrialIsSoundPauseSoundThenOneSecondAfterTheAnswer) {
    usePairs(1);
    answerEveryWait(1, 0);
    run();
    // The 100 ms between the sounds is Isi; the 1000 ms after the second sound is the break that
    // follows the answer.
    EXPECT_EQ(m_media.log(), (std::vector<std::string>{"played s0a.wav", "paused 100 ms",
                                                       "played s0b.wav", "paused 1000 ms"}));
    // With feedback off the picture box is still hidden once per trial.
    EXPECT_EQ(m_window.log, (std::vector<std::string>{"hide"}));
}

TEST_F(TrialLoopTest, NegativeIsiPausesZero) {
    usePairs(1);
    // A negative Isi is treated as zero and not passed on as a negative pause.
    m_test.Isi = -1;
    answerEveryWait(1, 0);
    run();
    EXPECT_EQ(m_media.log()[1], "paused 0 ms");
}

// The first run after the program starts presents 2 pairs as (pair 1, order 1), (0, 1) and
// 3 pairs as (0, 1), (1, 0), ...: the records below follow that sequence.
TEST_F(TrialLoopTest, ClickWhileTheSoundsPlayIsThatTrialsAnswer) {
    usePairs(2);
    // duringPlay counts sounds from 0 over the whole run, so 1 and 2 are the second sound of trial
    // 0 and the first of trial 1; with no handlers queued, these clicks are the only answers.
    m_media.duringPlay(1, [this] { m_window.clickDifferent(); }); // second sound of trial 0
    m_media.duringPlay(2, [this] { m_window.clickSame(); });      // first sound of trial 1
    run();
    // A "different" click gives 1 and a "same" click gives 0, each recorded for the trial whose
    // sound was playing.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 1, 1, 1), record(1, 0, 1, 0)}));
}

TEST_F(TrialLoopTest, ClickDuringTheBreakAfterATrialIsLost) {
    usePairs(2);
    answerEveryWait(1, 0);
    // This click falls in trial 0's break and is dropped.
    m_media.at(kInTheFirstBreak, [this] { m_window.clickDifferent(); });
    answerEveryWait(1, 0);
    run();
    // Trial 1 records 0 from its own handler, not the 1 that the dropped click would have given.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 1, 1, 0), record(1, 0, 1, 0)}));
    EXPECT_TRUE(m_window.answersWhenWaiting.empty()) << "trial 1 waited for its own answer";
}

TEST_F(TrialLoopTest, StopInTheAnswerWaitRecordsNoAnswerAndEnds) {
    usePairs(3);
    m_window.answersWhenWaiting.push_back([this] { m_answer.StopRequested = true; });
    run();
    // The stopped trial is recorded with -1 and the run ends with no further trial drawn.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 1, -1)}));
    EXPECT_EQ(m_media.played().size(), 2u);
    // The log ends at the second sound, so a stopped trial gets no after-trial pause.
    EXPECT_EQ(m_media.log().back(), "played s0a.wav") << "no break after a stopped trial";
}

TEST_F(TrialLoopTest, AnswerAndStopHandledTogetherRecordTheAnswer) {
    usePairs(3);
    // Answer and stop are both clicked while the same sound plays.
    m_media.duringPlay(1, [this] {
        m_window.clickSame();
        m_window.clickStop();
    });
    run();
    // The answer wins over the stop for that trial's record, and the stop then ends the run.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 1, 0)}));
}

// The next trial is drawn, its order bit drawn and its record written as -1, but nothing of
// it is played: the log ends with the break after the answered trial.
TEST_F(TrialLoopTest, StopDuringTheBreakRecordsOneMoreTrialWithinTheRepetitionUnplayed) {
    usePairs(3);
    answerEveryWait(1, 1);
    m_media.at(kInTheFirstBreak, [this] {
        m_window.clickStop();
        // Only the stop takes effect; the "same" click in the break does not answer the trial
        // recorded with -1.
        m_window.clickSame(); // made in the same break: lost
    });
    run();
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 1, 1), record(1, 1, 0, -1)}));
    // The break after trial 0 ends the log; trial 1 plays nothing.
    EXPECT_EQ(m_media.log(), (std::vector<std::string>{"played s0b.wav", "paused 100 ms",
                                                       "played s0a.wav", kBreak}));
}

// The unplayed trial draws what a played one draws: the next run goes on from the same state.
TEST_F(TrialLoopTest, TrialLeftUnplayedAfterAStopStillDrawsItsOrderBit) {
    usePairs(3);
    answerThenStopInTheBreak(1);
    run();
    // A fresh source starts in the state the fixture's source had, so repeating the run's draws on
    // it must reach the same state.
    RandomSource expected;
    RandomiseList(m_test.Pairs, expected);
    RandomiseList(m_test.Pairs, expected);
    orderBit(expected);
    orderBit(expected);
    // Equal states mean the unplayed trial drew its order bit just as a played one would.
    EXPECT_EQ(m_random.state(), expected.state());
}

// With one pair each repetition has one trial, so this break follows a repetition's last trial.
TEST_F(TrialLoopTest, StopDuringTheBreakAfterARepetitionsLastTrialEndsAtOnce) {
    usePairs(1);
    m_test.Repeats = 3;
    answerThenStopInTheBreak(0);
    run();
    // Unlike a stop in the middle of a repetition, no -1 record is added for the next repetition.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 0, 0)}));
    EXPECT_EQ(m_media.played().size(), 2u);
}

TEST_F(TrialLoopTest, NoRepetitionsWriteTheHeaderOnly) {
    usePairs(2);
    // Zero and negative repeats each open the file, write the header and play nothing.
    for (std::int32_t repeats : {0, -3}) {
        m_test.Repeats = repeats;
        run();
    }
    // Each run adds its header to the same file.
    EXPECT_EQ(results(), kHeader + kHeader);
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(TrialLoopTest, NumberingRunsOnAcrossRepetitions) {
    usePairs(3);
    m_test.Repeats = 2;
    answerEveryWait(6, 0);
    run();
    // Numbers go on from 3 to 5 in the second repetition and do not restart at 0.
    EXPECT_EQ(nums(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

// The count read from the file and the table it sized normally agree; when they do not, the
// run presents and numbers the table it drew and never reads past it.
TEST_F(TrialLoopTest, TheRunGoesByTheTableWhateverTheCountSays) {
    usePairs(2);
    m_test.Repeats = 2;
    answerEveryWait(8, 0);
    // Two runs: one with a count below the table's size and one above it.
    for (std::int32_t count : {0, 3}) {
        m_test.NStimuli = count;
        run();
    }
    // Each run numbers its own four trials from 0, and the second run adds to the same file.
    EXPECT_EQ(nums(), (std::vector<std::string>{"0", "1", "2", "3", "0", "1", "2", "3"}));
    // 16 sounds are two runs of two repeats of two pairs, two sounds each.
    EXPECT_EQ(m_media.played().size(), 16u);
}

struct FeedbackCase {
    const char* name;
    // Whether the pair's second name equals its first.
    bool sameNames;
    // 0 is "same" and 1 is "different".
    std::int32_t response; // -1: stopped in the answer wait
    std::vector<std::string> window;
};

class TrialLoopFeedbackTest : public TrialLoopTest,
                              public ::testing::WithParamInterface<FeedbackCase> {};

// The answer is right when "same" is given for equal names or "different" for unequal ones; a tick
// or cross is shown, then hidden after the trial.
TEST_P(TrialLoopFeedbackTest, ShowsTickForRightCrossForWrongNothingForNoAnswer) {
    m_test.Feedback = 1;
    usePairs({{0, "a.wav", GetParam().sameNames ? "a.wav" : "b.wav"}});
    const std::int32_t response = GetParam().response;
    m_window.answersWhenWaiting.push_back([this, response] {
        if (response == -1)
            m_answer.StopRequested = true;
        else
            m_answer.Response = response;
    });
    run();
    EXPECT_EQ(m_window.log, GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialLoopFeedbackTest,
    ::testing::Values(FeedbackCase{"sameAnsweredSame", true, 0, {"show", kLoadTick, "hide"}},
                      FeedbackCase{"sameAnsweredDifferent", true, 1, {"show", kLoadCross, "hide"}},
                      FeedbackCase{
                          "differentAnsweredDifferent", false, 1, {"show", kLoadTick, "hide"}},
                      FeedbackCase{"differentAnsweredSame", false, 0, {"show", kLoadCross, "hide"}},
                      FeedbackCase{"noAnswer", false, -1, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The trial after a stop in the break is recorded with -1: the picture box, hidden after the
// answered trial, must not come back with that trial's tick.
TEST_F(TrialLoopTest, TrialStoppedAfterAFeedbackShowsNoPicture) {
    usePairs(2);
    m_test.Feedback = 1;
    // Trial 0 plays pair 1, whose names differ, and is answered "different", so it gets a tick
    // before the stop.
    answerThenStopInTheBreak(1);
    run();
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 1, 1, 1), record(1, 0, 1, -1)}));
    // The -1 trial adds no picture and no extra show or hide.
    EXPECT_EQ(m_window.log, (std::vector<std::string>{"show", kLoadTick, "hide"}));
}

TEST_F(TrialLoopTest, FeedbackOtherThanOneShowsNothing) {
    usePairs(2);
    // Only a value of 1 turns feedback on; 2 behaves like 0.
    m_test.Feedback = 2;
    answerEveryWait(2, 1);
    run();
    EXPECT_EQ(m_window.log, (std::vector<std::string>{"hide", "hide"}));
}

TEST_F(TrialLoopTest, NamesAreComparedByteForByteForFeedback) {
    m_test.Feedback = 1;
    // The two names differ only in letter case.
    usePairs({{0, "A.wav", "a.wav"}});
    answerEveryWait(1, 0);
    run();
    // They count as different, so the answer "same" gets a cross.
    EXPECT_EQ(m_window.log[1], kLoadCross);
}

TEST_F(TrialLoopTest, UnreadableFeedbackPictureEndsTheRunAfterTheRecord) {
    usePairs(2);
    m_test.Feedback = 1;
    // Whichever picture the first trial needs cannot be read.
    m_window.unreadablePictures = {setup::kTickPicture, setup::kCrossPicture};
    answerEveryWait(2, 0);
    EXPECT_THROW(run(), std::runtime_error);
    // The record is written before the picture is loaded, so trial 0 is kept and trial 1 never
    // starts.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 1, 1, 0)}));
    EXPECT_EQ(m_media.played().size(), 2u);
}

TEST_F(TrialLoopTest, UnplayableSoundEndsTheRunKeepingEarlierRecords) {
    usePairs(2);
    // The first trial plays pair 1, so the failure comes with trial 1, which plays s0b first
    // because its order is 1.
    m_media.failOn("s0b.wav", "Cannot play \"s0b.wav\": No such file or directory");
    answerEveryWait(2, 1);
    EXPECT_THROW(run(), media::PlayError);
    // The failed trial writes no record; the earlier one stays in the file.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 1, 1, 1)}));
    // The failing sound is not listed as played.
    EXPECT_EQ(m_media.played(), (std::vector<std::string>{"s1b.wav", "s1a.wav"}));
}

TEST_F(TrialLoopTest, RefusedResultsFileStartsNothingAndDrawsNothing) {
    usePairs(2);
    // The folder does not exist, so the results file cannot be opened.
    m_test.ResultsFileName = (m_dir / "missing-folder" / "out.dat").string();
    const auto before = m_random.state();
    EXPECT_THROW(run(), ResultsOpenError);
    // The file is opened before any draw, since the random state is unchanged.
    EXPECT_EQ(m_random.state(), before);
    EXPECT_TRUE(m_media.log().empty());
}

// The output is checked once before the results file is opened, with the file's own output
// section, and again before and after each trial's sounds.
TEST_F(TrialLoopTest, OutputIsCheckedBeforeTheRunAndAroundEveryTrial) {
    usePairs(2);
    // These settings are what the fake output must be asked to check.
    m_test.Output = {"testsink", 50, 72.0};
    answerEveryWait(2, 1);
    run();
    EXPECT_EQ(m_output.log(),
              (std::vector<std::string>{"checked before the run", "checked before trial 0",
                                        "checked after trial 0", "checked before trial 1",
                                        "checked after trial 1"}));
    // The settings checked are those in the test state.
    EXPECT_EQ(m_output.checked(), m_test.Output);
}

TEST_F(TrialLoopTest, RefusedOutputLeavesTheResultsFileUntouchedAndPlaysNothing) {
    usePairs(2);
    // The refusal comes from the check before the run, before the file is opened.
    m_output.refuse("Cannot start the test: the output \"testsink\" is muted");
    const auto before = m_random.state();
    EXPECT_THROW(run(), media::OutputRefused);
    // No results file was created.
    EXPECT_FALSE(fs::exists(m_dir / "out.dat"));
    EXPECT_EQ(m_random.state(), before);
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(TrialLoopTest, UnreadableOutputSectionRefusesBeforeAnyCheck) {
    usePairs(1);
    // The text in OutputProblem refuses the run before the output is asked anything.
    m_test.OutputProblem = "The parameter file \"exp.ini\" gives volume=lots in [Output]";
    try {
        run();
        FAIL() << "the run started";
    } catch (const RunRefused& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Cannot start the test: The parameter file \"exp.ini\" gives volume=lots in "
                  "[Output]");
    }
    EXPECT_FALSE(fs::exists(m_dir / "out.dat"));
    // The fake output logs no check at all.
    EXPECT_TRUE(m_output.log().empty());
}

// As a STOP in the break: the changed trial is recorded with -1 and not played, and the
// experimenter learns what changed.
TEST_F(TrialLoopTest, OutputChangedDuringTheRunEndsItBeforeThatTrialsSounds) {
    usePairs(3);
    // The check before trial 1 reports a change.
    m_output.changeBefore(1, "the output \"testsink\" is at 49 % (expected 50 %).");
    answerEveryWait(1, 0);
    try {
        run();
        FAIL() << "the run went on";
    } catch (const OutputChanged& changed) {
        EXPECT_EQ(std::string(changed.what()),
                  "The test was ended before trial 1: the output \"testsink\" is at 49 % "
                  "(expected 50 %). That trial is recorded with -1; nothing was played with the "
                  "output changed.");
    }
    // Trial 1 is recorded with -1, with its drawn pair and order, and never played.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 1, 0), record(1, 1, 0, -1)}));
    EXPECT_EQ(m_media.played(), (std::vector<std::string>{"s0b.wav", "s0a.wav"}));
    // The last check is the one before trial 1; there is no after-check for it.
    EXPECT_EQ(m_output.log().back(), "checked before trial 1");
}

// What the output's check muted for the run is unmuted however the run ends, and once.
enum class RunEnding { Completed, Stopped, OutputChanged, SoundUnplayable, ResultsFileRefused };

class TrialLoopEndTest : public TrialLoopTest, public ::testing::WithParamInterface<RunEnding> {};

TEST_P(TrialLoopEndTest, EndsTheOutputsRunOnce) {
    // The RunEnding value chooses how the run ends; every case must still end the output's run
    // exactly once.
    usePairs(2);
    switch (GetParam()) {
    case RunEnding::Completed:
        answerEveryWait(2, 1);
        break;
    case RunEnding::Stopped:
        answerThenStopInTheBreak(1);
        break;
    case RunEnding::OutputChanged:
        answerEveryWait(1, 1);
        m_output.changeBefore(1, "the sound server does not answer.");
        break;
    case RunEnding::SoundUnplayable:
        // Each pair's b sound fails, so the first trial fails whichever pair and order are drawn.
        m_media.failOn("s0b.wav", "Cannot play \"s0b.wav\"");
        m_media.failOn("s1b.wav", "Cannot play \"s1b.wav\"");
        break;
    case RunEnding::ResultsFileRefused:
        // The output check comes before the file is opened, so the run has begun at the output
        // when the open fails.
        m_test.ResultsFileName = (m_dir / "missing-folder" / "out.dat").string();
        break;
    }
    // Several endings throw; only the number of run ends matters here.
    try {
        run();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(m_output.runsEnded(), 1);
}

std::string endingName(const ::testing::TestParamInfo<RunEnding>& info) {
    static const char* const kNames[] = {"Completed", "Stopped", "OutputChanged", "SoundUnplayable",
                                         "ResultsFileRefused"};
    // The names are picked by the enum's position, so they must stay in RunEnding's order.
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, TrialLoopEndTest,
                         ::testing::Values(RunEnding::Completed, RunEnding::Stopped,
                                           RunEnding::OutputChanged, RunEnding::SoundUnplayable,
                                           RunEnding::ResultsFileRefused),
                         endingName);

TEST_F(TrialLoopTest, RefusedOutputHasNoRunToEnd) {
    usePairs(1);
    m_output.refuse("Cannot start the test: another program plays on the output");
    EXPECT_THROW(run(), media::OutputRefused);
    // A refused check starts no run at the output, so none is ended.
    EXPECT_EQ(m_output.runsEnded(), 0);
}

// After a STOP the rest is not checked: nothing more is played.
TEST_F(TrialLoopTest, StopInTheBreakChecksTheOutputNoMore) {
    usePairs(3);
    answerThenStopInTheBreak(1);
    run();
    // No check follows trial 0's after-check once the stop ends the run.
    EXPECT_EQ(m_output.log(),
              (std::vector<std::string>{"checked before the run", "checked before trial 0",
                                        "checked after trial 0"}));
}

// The output went away during the second trial's sounds while the subject clicked "same":
// that click is no answer to sounds not heard as set up. The trial is recorded with -1, no
// picture is shown for it, and the run ends with what changed.
TEST_F(TrialLoopTest, OutputChangedWhileATrialPlayedRecordsItWithMinusOneAndEndsTheRun) {
    usePairs(3);
    m_test.Feedback = 1;
    answerEveryWait(1, 1);
    // The second trial's first sound plays from 1700 to 2000 ms.
    m_media.at(Ms(1800), [this] {
        m_window.clickSame();
        // changeDuring reports the change in the check after trial 1, after both its sounds have
        // played.
        m_output.changeDuring(1, "the output \"othersink\" that device= in [Output] names went "
                                 "away; the sound server moved the program's stream to "
                                 "\"testsink\".");
    });
    try {
        run();
        FAIL() << "the run went on";
    } catch (const OutputChanged& changed) {
        EXPECT_EQ(std::string(changed.what()),
                  "Trial 1 was not heard as set up: the output \"othersink\" that device= in "
                  "[Output] names went away; the sound server moved the program's stream to "
                  "\"testsink\". The output changed while its sounds played, so it is recorded "
                  "with -1 and the test was ended.");
    }
    // The click is not recorded; trial 1 gets -1.
    EXPECT_EQ(records(), (std::vector<std::string>{record(0, 0, 1, 1), record(1, 1, 0, -1)}));
    EXPECT_EQ(m_media.played(),
              (std::vector<std::string>{"s0b.wav", "s0a.wav", "s1a.wav", "s1b.wav"}));
    // Only trial 0's tick appears; trial 1 gets no feedback.
    EXPECT_EQ(m_window.log, (std::vector<std::string>{"show", kLoadTick, "hide"}));
    // The run ends at the after-check of trial 1 that reported the change.
    EXPECT_EQ(m_output.log().back(), "checked after trial 1");
}

struct UnsafeNameCase {
    const char* name;
    std::string subject;
    // This pair replaces position 1 of a two-pair table.
    setup::Pdata pair; // the second of two pairs
    std::string message;
};

class TrialLoopUnsafeNameTest : public TrialLoopTest,
                                public ::testing::WithParamInterface<UnsafeNameCase> {};

// A TAB would split a field and CR or LF a line: such a run is refused before the results
// file is touched, and nothing is drawn or played.
TEST_P(TrialLoopUnsafeNameTest, RefusesTheRunBeforeTheResultsFile) {
    usePairs(2);
    m_test.Subject = GetParam().subject;
    m_test.Pairs[1] = GetParam().pair;
    // The names are checked before anything is drawn, so the state must be unchanged.
    const auto before = m_random.state();
    try {
        run();
        ADD_FAILURE() << "the run started";
    } catch (const RunRefused& error) {
        EXPECT_EQ(error.what(), "Cannot start the test: " + GetParam().message +
                                    ", which would break the lines of the results file");
    }
    EXPECT_FALSE(fs::exists(m_dir / "out.dat"));
    EXPECT_EQ(m_random.state(), before);
    EXPECT_TRUE(m_media.log().empty());
}

// Index 1 matches its position in the table.
const setup::Pdata kPlainPair{1, "a.wav", "b.wav"};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialLoopUnsafeNameTest,
    ::testing::Values(
        UnsafeNameCase{"tabInSubject", "Anna\tBerg", kPlainPair,
                       "the subject name holds a TAB (character 9)"},
        UnsafeNameCase{"pastedLineEndInSubject", "Anna\r\n", kPlainPair,
                       "the subject name holds a carriage return (CR, character 13)"},
        UnsafeNameCase{"lineFeedInSubject", "Anna\nBerg", kPlainPair,
                       "the subject name holds a line feed (LF, character 10)"},
        UnsafeNameCase{"tabInFirstName",
                       "S1",
                       {1, "a\t.wav", "b.wav"},
                       "the first name of pair 1 (key pair2) holds a TAB (character 9)"},
        UnsafeNameCase{"escapeInSecondName",
                       "S1",
                       {1, "a.wav",
                        "\x1B"
                        "b.wav"},
                       "the second name of pair 1 (key pair2) holds a control character "
                       "(character 27)"},
        UnsafeNameCase{"subjectBeforePairs",
                       "\tS",
                       {1, "a\t.wav", "b.wav"},
                       "the subject name holds a TAB (character 9)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TrialLoopTest, FailedWriteEndsTheRun) {
    usePairs(2);
    // On Linux every write to /dev/full fails, so the open succeeds but the header cannot be
    // written.
    m_test.ResultsFileName = "/dev/full";
    EXPECT_THROW(run(), ResultsWriteError);
    EXPECT_TRUE(m_media.log().empty()) << "the header failed before the first trial";
}

TEST_F(TrialLoopTest, NextRunContinuesTheRandomSequence) {
    usePairs(4);
    m_test.Repeats = 1;
    answerEveryWait(8, 0);
    run();
    // The same source carries on, so the second run's orders follow on from the first's.
    run();
    auto lines = records();
    ASSERT_EQ(lines.size(), 8u);
    // The second run draws on after the first, whose records are those of every first run
    // after the program starts: pairs 1 0 3 2 with orders 1 0 1 0, not a replay.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{record(0, 1, 1, 0), record(1, 0, 0, 0), record(2, 3, 1, 0),
                                        record(3, 2, 0, 0)}));
}

// The records a complete run of the table with every answer "same" writes, drawn from a fresh
// source as sonmira-check's preview draws them.
std::vector<std::string> TrialLoopTest::presentedRecords(std::uint64_t seed) {
    RandomSource fresh;
    std::vector<std::string> lines;
    const setup::TrialOrderSettings settings = setup::trialOrderSettings(m_test);
    // A numbered seed with the test's order setting, drawn on a fresh source, so the result
    // depends only on the seed and the table.
    const PresentedRun run =
        presentRun(m_test, {{setup::SeedSetting::Source::Number, seed}, settings.order},
                   m_test.Subject, fresh, 0);
    for (const auto& repetition : run.repetitions)
        for (const PresentedTrial& trial : repetition)
            lines.push_back(record(static_cast<int>(lines.size()), trial.Index, trial.order, 0));
    return lines;
}

struct RefusedSettingCase {
    const char* name;
    std::string seed;
    std::string order;
    std::string message;
};

class TrialLoopRefusedSettingTest : public TrialLoopTest,
                                    public ::testing::WithParamInterface<RefusedSettingCase> {};

TEST_P(TrialLoopRefusedSettingTest, RefusesTheRunBeforeTheResultsFile) {
    usePairs(2);
    // Only the setting named in each case is invalid; the other stays empty.
    m_test.Seed = GetParam().seed;
    m_test.Order = GetParam().order;
    // The settings are checked before any draw.
    const auto before = m_random.state();
    try {
        run();
        ADD_FAILURE() << "the run started";
    } catch (const RunRefused& error) {
        EXPECT_EQ(error.what(), "Cannot start the test: " + GetParam().message);
    }
    EXPECT_FALSE(fs::exists(m_dir / "out.dat"));
    EXPECT_EQ(m_random.state(), before);
    EXPECT_TRUE(m_media.log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialLoopRefusedSettingTest,
    ::testing::Values(RefusedSettingCase{"seedNotANumber", "12a", "",
                                         "seed=12a under [Test] is not a decimal number from 0 "
                                         "to 18446744073709551615, \"subject\" or \"clock\""},
                      RefusedSettingCase{"orderUnknown", "", "random",
                                         "order=random under [Test] is neither \"shuffle\" nor "
                                         "\"nodoublets\""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TrialLoopTest, WithoutASeedTheRunsSeedReplaysIt) {
    usePairs(4);
    answerEveryWait(8, 0);
    TrialLoop first(m_test, m_media, m_media, m_output, m_random, m_answer, m_window);
    first.run();
    // The first run's seed is the state its draws started from.
    EXPECT_EQ(first.seed(), 22695478u) << "the state of the program's first draw";
    TrialLoop second(m_test, m_media, m_media, m_output, m_random, m_answer, m_window);
    second.run();
    const std::vector<std::string> lines = records();
    ASSERT_EQ(lines.size(), 8u);
    // Running a fresh presentation from the second run's seed gives exactly the second run's
    // records.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              presentedRecords(second.seed()));
}

TEST_F(TrialLoopTest, ASeedNumberStartsEveryRunFromItsState) {
    usePairs(3);
    m_test.Repeats = 3;
    // A number seed restarts from the same state on every run, so the same loop writes the same
    // records twice.
    m_test.Seed = "1";
    m_test.Order = "nodoublets";
    answerEveryWait(18, 0);
    TrialLoop loop(m_test, m_media, m_media, m_output, m_random, m_answer, m_window);
    loop.run();
    loop.run();
    // The seed reported is the configured number.
    EXPECT_EQ(loop.seed(), 1u);
    // Seed 1 with no doublets redraws repetition 1, which would open with pair 2.
    const std::vector<std::string> expected{
        record(0, 0, 1, 0), record(1, 1, 1, 0), record(2, 2, 0, 0),
        record(3, 0, 1, 0), record(4, 1, 1, 0), record(5, 2, 1, 0),
        record(6, 0, 1, 0), record(7, 1, 1, 0), record(8, 2, 0, 0)};
    // The fresh presentation from seed 1 gives the same nine records as the run.
    EXPECT_EQ(presentedRecords(1), expected);
    std::vector<std::string> both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    // Both runs added the same nine records to the file.
    EXPECT_EQ(records(), both);
}

TEST_F(TrialLoopTest, EachSubjectHasTheirOwnOrderInEveryRun) {
    usePairs(4);
    m_test.Repeats = 2;
    m_test.Seed = "subject";
    answerEveryWait(24, 0);
    // Anna's two runs are apart, with Ben's run between them drawing on the same source.
    for (const char* subject : {"Anna", "Ben", "Anna"}) {
        m_test.Subject = subject;
        run();
    }
    const std::vector<std::string> lines = records();
    ASSERT_EQ(lines.size(), 24u);
    const std::vector<std::string> anna(lines.begin(), lines.begin() + 8);
    // The seed comes from the subject's name alone, not from earlier runs.
    EXPECT_EQ(anna, presentedRecords(subjectSeed("Anna")));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 16, lines.end()), anna);
    // Ben's records differ from Anna's.
    EXPECT_NE(std::vector<std::string>(lines.begin() + 8, lines.begin() + 16), anna);
}

TEST_F(TrialLoopTest, AClockSeedIsKeptSoTheRunCanBeReplayed) {
    usePairs(5);
    m_test.Repeats = 2;
    m_test.Seed = "clock";
    answerEveryWait(10, 0);
    TrialLoop loop(m_test, m_media, m_media, m_output, m_random, m_answer, m_window);
    loop.run();
    // The kept clock seed, drawn on a fresh source, reproduces the whole run.
    EXPECT_EQ(records(), presentedRecords(loop.seed()));
}

} // namespace
} // namespace sonmira::run
