// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFile.h"
#include "run/TimingLog.h"
#include "run/TimingLogFormat.h"
#include "run/TrialLoop.h"
#include "tests/run/TrialLoopRun.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonmira::run {
namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using testing::readFile;

// The trial loop with a log: two pairs of 300 ms sounds, a 100 ms pause, the run started at
// 0 on the fake clock.
class TrialLoopLog : public TrialLoopRun {
protected:
    // Every test of this fixture runs with the log on, in the fixture's temporary folder; tests
    // that want it off or elsewhere overwrite LogFileName.
    TrialLoopLog() { m_test.LogFileName = m_folder / "timing.tsv"; }
    // The subject answers `response` `afterEnd` after each trial's second sound ends.
    void answerEveryWait(int times, std::int32_t response, Ms afterEnd) {
        // One entry is queued for each wait for an answer and used in order; tests whose run ends
        // early queue fewer.
        for (int i = 0; i < times; ++i)
            m_window.answersWhenWaiting.push_back([this, response, afterEnd] {
                m_answer.Response = response;
                // The moment is taken from the fake clock when the window waits, plus afterEnd, so
                // rt_offset_ms comes out exactly afterEnd: Ms(250) is logged as "250.00".
                m_answer.ResponseMoment = Clock::time_point(m_media.now() + afterEnd);
            });
    }
    std::vector<std::map<std::string, std::string>> rows() {
        // Checks that the header is the first line, that it appears just once at the top, and that
        // the file ends with a line end, before turning the text into rows keyed by column name.
        const std::string log = readFile(m_test.LogFileName);
        const std::vector<std::string> lines = split(log, "\n");
        EXPECT_EQ(lines.front() + "\n", timing::headerLine());
        // Splitting on "\n" gives an empty last piece only when the text ends with a line end.
        EXPECT_EQ(lines.back(), "") << "the log's last line has no line end";
        return namedRows(log);
    }
    // The records of the results file, each as the log would give its num, pair, order and
    // response.
    std::vector<std::string> records() {
        std::vector<std::string> kept;
        for (const std::string& line : recordLines(readFile(m_test.ResultsFileName))) {
            const std::vector<std::string> f = split(line, "\t");
            // Fields 0, 1, 2 and 5 are Num, Pair, Order and Response, as in the results header;
            // the stimuli are left out because the log gives them as first_sound and second_sound
            // in the order heard.
            kept.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[5]);
        }
        return kept;
    }
    static std::string loggedAsRecord(const std::map<std::string, std::string>& row) {
        // Builds the same four-field text from a log row, so the log and the results can be
        // compared as two lists.
        return row.at("num") + " " + row.at("pair") + " " + row.at("order") + " " +
               row.at("response");
    }
};

TEST_F(TrialLoopLog, EveryTrialHasARowAfterItsRecord) {
    // Trial 1 plays with its gap 10 ms long and one underrun, and trial 2's sound is flagged late,
    // as the expectations below show.
    m_media.scriptPair(1, {Ms(10), false, 1});
    m_media.scriptPair(2, {Ms(0), true, 0});
    // The output's name and volume are repeated in every row of the run.
    m_output.tellFacts({"lab_headphones", 65});
    answerEveryWait(4, 1, Ms(250));
    // The loop is kept by name so that its seed can be read after the run.
    TrialLoop run = loop();
    run.run();

    const auto logged = rows();
    // Two pairs with two repetitions each, as the rep column checks below: 1, 1, 2, 2.
    ASSERT_EQ(logged.size(), 4u);
    std::vector<std::string> asRecords;
    for (const auto& row : logged)
        asRecords.push_back(loggedAsRecord(row));
    // Rows must come in the order of the records, one for one.
    EXPECT_EQ(asRecords, records());

    // Each trial: 300 ms, 100 ms pause (and the scripted 10 ms), 300 ms, the 1 s break; the
    // answers, stamped 250 ms after each trial's end, take no time of the fake clock.
    const std::vector<std::string> firstOnsets{"0.00", "1700.00", "3410.00", "5110.00"};
    // Trial 0 starts at 0 and takes 1700 ms; trial 1 takes 1710 with its 10 ms, so trial 2 starts
    // at 1700 + 1710 = 3410 and trial 3 at 3410 + 1700 = 5110.
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const auto& row = logged[i];
        SCOPED_TRACE("trial " + std::to_string(i));
        EXPECT_EQ(row.at("first_onset_ms"), firstOnsets[i]);
        // The first sound's 300 ms plus the 100 ms pause gives 400, and 410 for trial 1.
        EXPECT_EQ(std::stod(row.at("second_onset_ms")) - std::stod(row.at("first_onset_ms")),
                  i == 1 ? 410 : 400);
        // Frames count at the 48000 Hz device rate: 100 ms is 4800 frames, trial 1's 110 ms is
        // 5280, while isi_frames stays the set 4800.
        EXPECT_EQ(row.at("gap_frames"), i == 1 ? "5280" : "4800");
        EXPECT_EQ(row.at("isi_frames"), "4800");
        EXPECT_EQ(row.at("late"), i == 2 ? "1" : "0");
        EXPECT_EQ(row.at("underruns"), i == 1 ? "1" : "0");
        EXPECT_EQ(row.at("rt_offset_ms"), "250.00");
        // Measured from the second sound's onset, 300 ms before its end: 300 + 250 = 550.
        EXPECT_EQ(row.at("rt_onset_ms"), "550.00");
        EXPECT_EQ(row.at("rep"), i < 2 ? "1" : "2");
        // The run's one seed is repeated in every row.
        EXPECT_EQ(row.at("seed"), std::to_string(run.seed()));
        EXPECT_EQ(row.at("device"), "lab_headphones");
        EXPECT_EQ(row.at("volume_percent"), "65");
        EXPECT_EQ(row.at("device_rate"), "48000");
        // sha256sum of the parameter file written in SetUp.
        EXPECT_EQ(row.at("parameter_sha256"),
                  "09ac5fe26958f79a4266cdde6096b6413941961993f131ed7e19e96fdaacafaf");
    }
    // The files in the order heard: b.wav first where pair 0 was played in order 1.
    EXPECT_EQ(logged[1].at("pair") + logged[1].at("order"), "01");
    EXPECT_EQ(logged[1].at("first_sound") + " " + logged[1].at("second_sound"), "b.wav a.wav");
    // Order 0 keeps the pair's files in their set order.
    EXPECT_EQ(logged[2].at("pair") + logged[2].at("order"), "00");
    EXPECT_EQ(logged[2].at("first_sound") + " " + logged[2].at("second_sound"), "a.wav b.wav");
}

// Each row names the other programs heard during its own trial, the trial ended unplayed by
// one included; a name that would break the row or the list is made safe.
TEST_F(TrialLoopLog, EveryRowNamesTheOtherStreamsOfItsTrial) {
    // Trial 0 has no other programs, so its field is empty; names are joined with commas, so a
    // comma inside a name becomes a space and a TAB likewise: "Mail, notifications" is logged as
    // "Mail  notifications".
    m_output.othersDuring(1, {"paplay", "Mail, notifications"});
    m_output.othersDuring(2, {"firefox\tbeta"});
    // The change is found before trial 3, so the run ends with OutputChanged; trial 3 still gets a
    // row, with the others heard during it, and only three trials wait for an answer.
    m_output.changeBefore(3, "another program plays on the output \"testsink\".");
    m_output.othersDuring(3, {"firefox\tbeta"});
    answerEveryWait(3, 1, Ms(250));
    EXPECT_THROW(loop().run(), OutputChanged);

    const auto logged = rows();
    ASSERT_EQ(logged.size(), 4u);
    const std::vector<std::string> others{"", "paplay,Mail  notifications", "firefox beta",
                                          "firefox beta"};
    for (std::size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i].at("other_streams"), others[i]) << "trial " << i;
    // other_streams must be the column right after underruns.
    EXPECT_EQ(timing::column("other_streams"), timing::column("underruns") + 1);
}

// The whole results text of a run with a fresh RandomSource and every answer 1, CRLF line ends and
// header lines included, so that any change the log brings shows byte for byte.
const std::string kPinnedResults = ";------------------------------------------------\r\n"
                                   ";Subject=\tS1\r\n"
                                   ";Num Pair Order Stim1 Stim2 Response \r\n"
                                   "0\t1\t1\tc.wav\tc.wav\t1\r\n"
                                   "1\t0\t1\ta.wav\tb.wav\t1\r\n"
                                   "2\t0\t0\ta.wav\tb.wav\t1\r\n"
                                   "3\t1\t0\tc.wav\tc.wav\t1\r\n";

// The log is opt-in: without it there is no other file, and with it the results file is the
// same byte for byte.
TEST_F(TrialLoopLog, ResultsAreTheSameWithOrWithoutALog) {
    // Each pass uses its own folder, so the files left by one pass cannot show up in the other's
    // listing.
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "with a log" : "without a log");
        const testing::TempFolder folder;
        m_test.ResultsFileName = folder / "out.dat";
        // An empty LogFileName turns the log off.
        m_test.LogFileName = logged ? folder / "timing.tsv" : "";
        RandomSource fresh;
        // Both passes must draw the same order, so each starts from a fresh source rather than
        // from the state the first pass left.
        m_random = fresh;
        // The first pass used up its answers, so they are queued again.
        answerEveryWait(4, 1, Ms(100));
        loop().run();
        EXPECT_EQ(readFile(m_test.ResultsFileName), kPinnedResults);
        std::vector<std::string> files;
        // Listing the folder shows that the run makes no file beyond the results and, when asked
        // for, the log.
        for (const auto& entry : fs::directory_iterator(folder.path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, logged ? (std::vector<std::string>{"out.dat", "timing.tsv"})
                                : std::vector<std::string>{"out.dat"});
    }
}

// Nothing is drawn, played or written, and the results file is not even created.
TEST_F(TrialLoopLog, LogThatCannotBeOpenedRefusesBeforeTheResultsFile) {
    // The folder "missing" is never created, so the log cannot be opened.
    m_test.LogFileName = m_folder / "missing/timing.tsv";
    try {
        loop().run();
        ADD_FAILURE() << "the run started";
    } catch (const TimingLogOpenError& error) {
        EXPECT_EQ(error.file(), m_test.LogFileName);
    }
    EXPECT_FALSE(fs::exists(m_test.ResultsFileName));
    // An empty media log means that no sound was played.
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(TrialLoopLog, ParameterFileGoneRefusesBeforeTheResultsFile) {
    // Each row carries the parameter file's SHA-256, so without that file the run is refused
    // before it starts.
    fs::remove(m_test.ParamFileName);
    try {
        loop().run();
        ADD_FAILURE() << "the run started";
    } catch (const RunRefused& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot start the test: the parameter file \"" + m_test.ParamFileName +
                      "\" cannot be read for the timing log: No such file or directory");
    }
    EXPECT_FALSE(fs::exists(m_test.ResultsFileName));
    // No log is left behind either.
    EXPECT_FALSE(fs::exists(m_test.LogFileName));
}

// A run that the log could not take: refused before anything is written, drawn or played.
struct LogRefusalCase {
    // Names the case in test names and in failure output.
    std::string name;
    // Sets the run up in `folder`, through the fixture's state.
    std::function<void(const std::string& folder, setup::TestState& test,
                       testing::FakeOutput& output)>
        arrange;
    // The refusal after "Cannot start the test: ", given the state arranged.
    std::function<std::string(const setup::TestState& test)> reason;

    // Lets GoogleTest print a failing case by its name instead of its bytes.
    friend void PrintTo(const LogRefusalCase& row, std::ostream* out) { *out << row.name; }
};

class TrialLoopLogRefusal : public TrialLoopLog,
                            public ::testing::WithParamInterface<LogRefusalCase> {};

TEST_P(TrialLoopLogRefusal, NamesTheFieldAndWritesNothing) {
    // The case is arranged first, so the snapshots below are of the state the run was given.
    GetParam().arrange(m_folder.path(), m_test, m_output);
    const std::string parameters = readFile(m_test.ParamFileName);
    // Some cases create the results file themselves; it must then still be there and empty.
    const bool resultsExisted = fs::exists(m_test.ResultsFileName);
    try {
        loop().run();
        ADD_FAILURE() << "the run started";
    } catch (const RunRefused& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot start the test: " + GetParam().reason(m_test));
    }
    // The parameter file must come out unchanged, which matters most where the log would be that
    // file.
    EXPECT_EQ(readFile(m_test.ParamFileName), parameters);
    EXPECT_EQ(fs::exists(m_test.ResultsFileName), resultsExisted);
    if (resultsExisted) {
        EXPECT_EQ(fs::file_size(m_test.ResultsFileName), 0u);
    }
    EXPECT_TRUE(m_media.log().empty());
}

// Creates the new folders, moves the file there and points the test state at it, so the run reads
// the moved file.
void moveParameterFile(setup::TestState& test, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(test.ParamFileName, to);
    test.ParamFileName = to;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TrialLoopLogRefusal,
    ::testing::Values(
        LogRefusalCase{"TabInParameterFolder",
                       [](const std::string& folder, setup::TestState& test, auto&) {
                           // The parameter file's path is logged, so a TAB anywhere in it, here in
                           // a folder's name, is refused.
                           moveParameterFile(test, folder + "/lab\tstudy/params.ini");
                       },
                       [](const setup::TestState&) -> std::string {
                           return "the parameter file's path holds a TAB (character 9), which "
                                  "would break the rows of the timing log";
                       }},
        LogRefusalCase{"LineFeedInResultsName",
                       [](const std::string& folder, setup::TestState& test, auto&) {
                           // A line feed in the results file's name would split a row in two.
                           test.ResultsFileName = folder + "/out\n.dat";
                       },
                       [](const setup::TestState&) -> std::string {
                           return "the results file's name holds a line feed (LF, character "
                                  "10), which would break the rows of the timing log";
                       }},
        LogRefusalCase{"CarriageReturnInDeviceName",
                       [](const std::string&, setup::TestState&, testing::FakeOutput& output) {
                           // The name as the output reports it is checked, as well as the one set
                           // in the settings below.
                           output.tellFacts({"lab\rphones", 65});
                       },
                       [](const setup::TestState&) -> std::string {
                           return "the output's name holds a carriage return (CR, character "
                                  "13), which would break the rows of the timing log";
                       }},
        LogRefusalCase{"TabInDeviceSetting",
                       [](const std::string&, setup::TestState& test, auto&) {
                           // A device set in the settings is checked too, and refused with the
                           // same words as a reported name.
                           test.Output.device = "lab\tphones";
                       },
                       [](const setup::TestState&) -> std::string {
                           return "the output's name holds a TAB (character 9), which would "
                                  "break the rows of the timing log";
                       }},
        LogRefusalCase{"LogIsTheResultsFile",
                       [](const std::string&, setup::TestState& test, auto&) {
                           // The same string for both files, the plainest case.
                           test.LogFileName = test.ResultsFileName;
                       },
                       [](const setup::TestState& test) {
                           return "the timing log \"" + test.LogFileName +
                                  "\" (file= under [Log]) is the same file as the results file "
                                  "\"" +
                                  test.ResultsFileName +
                                  "\": its rows would be written between the records. Give "
                                  "the log a name of its own.";
                       }},
        // Neither exists yet: the names alone show that they are one file.
        LogRefusalCase{"LogIsTheResultsFileByAnotherPath",
                       [](const std::string& folder, setup::TestState& test, auto&) {
                           fs::create_directory(folder + "/sub");
                           // "sub/.." leads back to the folder, so this path differs from the
                           // results path as text only; sub must exist for the path to pass
                           // through it.
                           test.LogFileName = folder + "/sub/../out.dat";
                       },
                       [](const setup::TestState& test) {
                           return "the timing log \"" + test.LogFileName +
                                  "\" (file= under [Log]) is the same file as the results file "
                                  "\"" +
                                  test.ResultsFileName +
                                  "\": its rows would be written between the records. Give "
                                  "the log a name of its own.";
                       }},
        // An existing results file reached through a hard link: the same inode.
        LogRefusalCase{"LogIsAHardLinkToTheResultsFile",
                       [](const std::string& folder, setup::TestState& test, auto&) {
                           // Creates the empty results file, since a hard link can be made only to
                           // a file that exists.
                           std::ofstream(test.ResultsFileName);
                           test.LogFileName = folder + "/timing.tsv";
                           fs::create_hard_link(test.ResultsFileName, test.LogFileName);
                       },
                       [](const setup::TestState& test) {
                           return "the timing log \"" + test.LogFileName +
                                  "\" (file= under [Log]) is the same file as the results file "
                                  "\"" +
                                  test.ResultsFileName +
                                  "\": its rows would be written between the records. Give "
                                  "the log a name of its own.";
                       }},
        LogRefusalCase{"LogIsTheParameterFileThroughASymlink",
                       [](const std::string& folder, setup::TestState& test, auto&) {
                           test.LogFileName = folder + "/timing.tsv";
                           // The log's name is a symlink that leads to the parameter file; this
                           // refusal names the parameter file and says it is never written.
                           fs::create_symlink(test.ParamFileName, test.LogFileName);
                       },
                       [](const setup::TestState& test) {
                           return "the timing log \"" + test.LogFileName +
                                  "\" (file= under [Log]) is the same file as the parameter "
                                  "file \"" +
                                  test.ParamFileName +
                                  "\", which is never written. Give the "
                                  "log a name of its own.";
                       }}),
    [](const ::testing::TestParamInfo<LogRefusalCase>& row) { return row.param.name; });

// The trial the changed output ended the run before: recorded with -1, and logged without
// onsets or gap, since nothing of it was heard.
TEST_F(TrialLoopLog, TrialNotPlayedIsLoggedWithoutOnsets) {
    // The change is found before trial 1: trial 0 is played and logged, trial 1 is logged but not
    // played.
    m_output.changeBefore(1, "The output's volume is now 80 %.");
    answerEveryWait(1, 0, Ms(50));
    EXPECT_THROW(loop().run(), OutputChanged);
    const auto logged = rows();
    ASSERT_EQ(logged.size(), 2u);
    // Trial 0 was heard, so its onsets are filled in: 300 ms of sound plus the 100 ms pause.
    EXPECT_EQ(logged[0].at("second_onset_ms"), "400.00");
    EXPECT_EQ(logged[1].at("response"), "-1");
    for (const char* empty : {"first_onset_ms", "second_onset_ms", "gap_frames", "isi_frames",
                              "device_rate", "response_ms", "rt_onset_ms", "rt_offset_ms"})
        EXPECT_EQ(logged[1].at(empty), "") << empty;
    // No facts were given to the output in this test, so its name is "default" and its volume
    // empty.
    EXPECT_EQ(logged[1].at("device"), "default") << "an output that cannot tell its name";
    EXPECT_EQ(logged[1].at("volume_percent"), "");
}

// A trial whose output changed while it played: the row says nothing was heard of it as set
// up (no onsets, gap or rate, response -1) and names the output it was found on then.
TEST_F(TrialLoopLog, TrialHeardElsewhereIsLoggedWithoutOnsetsOnTheOutputFoundThen) {
    // The run starts on othersink at 50 %, which trial 0's row gives.
    m_output.tellFacts({"othersink", 50});
    answerEveryWait(1, 0, Ms(50));
    // At 1800 ms trial 1, which starts at 1700, is in its first sound; the change is found during
    // it, and the output then reports testsink at 100 %, which trial 1's row must name.
    m_media.at(Ms(1800), [this] {
        m_output.changeDuring(1, "the output \"othersink\" went away.");
        m_output.tellFacts({"testsink", 100});
    });
    EXPECT_THROW(loop().run(), OutputChanged);
    const auto logged = rows();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].at("device"), "othersink");
    EXPECT_EQ(logged[0].at("volume_percent"), "50");
    EXPECT_EQ(logged[1].at("response"), "-1");
    EXPECT_EQ(logged[1].at("device"), "testsink");
    EXPECT_EQ(logged[1].at("volume_percent"), "100");
    for (const char* empty : {"first_onset_ms", "second_onset_ms", "gap_frames", "isi_frames",
                              "device_rate", "response_ms", "rt_onset_ms", "rt_offset_ms"})
        EXPECT_EQ(logged[1].at(empty), "") << empty;
    // A trial not heard is not marked late.
    EXPECT_EQ(logged[1].at("late"), "0");
}

// A log removed during the run: the run ends with the log's error, and the trial's record,
// written before its row, is kept.
TEST_F(TrialLoopLog, LogWriteFailureEndsTheRunAndKeepsTheRecord) {
    // Four answers are queued, though the run ends after two trials.
    answerEveryWait(4, 0, Ms(50));
    // At 1800 ms trial 0's row is already written and trial 1 is playing; its record is written,
    // then its row fails.
    m_media.at(Ms(1800), [this] { ::unlink(m_test.LogFileName.c_str()); });
    try {
        loop().run();
        ADD_FAILURE() << "the run went on";
    } catch (const TimingLogWriteError& error) {
        EXPECT_EQ(error.file(), m_test.LogFileName);
    }
    // Trials 0 and 1 keep their records, written before the row that failed.
    EXPECT_EQ(records().size(), 2u);
}

} // namespace
} // namespace sonmira::run
