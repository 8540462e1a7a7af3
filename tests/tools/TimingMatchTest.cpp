// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingMatch.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

// Anna's block: pair 0 is the same pair, pair 1 the different one.
const std::string kBlock = ";------------------------------------------------\n"
                           ";Subject=\tAnna\n"
                           "0\t1\t0\ta.wav\tb.wav\t1\n"
                           "1\t0\t1\ta.wav\ta.wav\t0\n"
                           "2\t1\t1\ta.wav\tb.wav\t-1\n";

// One trial as both the results block and the log carry it; a response of -1 stands for an
// unanswered trial, as in kBlock's third row.
struct Trial {
    int num;
    int pair;
    int order;
    int response;
};

// The same num, pair, order and response as kBlock's three rows and in their order, so logRows
// with all of them writes a log that agrees with the block.
const std::vector<Trial> kTrials = {{0, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, 1, -1}};

// Joins the names of all kLogColumnCount log columns with tabs, so the text handed to
// parseTimingLog starts with the header it is parsed against.
std::string header() {
    std::string line;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        line += (line.empty() ? "" : "\t") + std::string(logColumnName(column));
    }
    return line + '\n';
}

// Writes one tab-separated row per trial in which only the run start, subject, results file name
// and the trial's num, pair, order and response vary. An unanswered trial (response below 0) gets
// three empty cells where an answered one gets its three times.
std::string logRows(const std::string& runStart, const std::string& subject,
                    const std::string& resultsFile, const std::vector<Trial>& trials) {
    std::string rows;
    for (const Trial& t : trials) {
        const bool answered = t.response >= 0;
        rows += runStart + '\t' + subject + '\t' + resultsFile + "\tp.ini\t" +
                std::string(64, '0') + "\t0.1.0\t7\tdefault\t48000\t\t" + std::to_string(t.num) +
                "\t1\t" + std::to_string(t.pair) + '\t' + std::to_string(t.order) +
                "\ta.wav\tb.wav\t10.00\t1010.00\t24000\t24000\t0\t0\t\t" +
                std::to_string(t.response) + (answered ? "\t1900.00\t890.00\t390.00" : "\t\t\t") +
                "\ttest\t\n";
    }
    return rows;
}

// Takes the trials by value, so changing one response leaves kTrials as it is for the other cases.
std::vector<Trial> with(std::vector<Trial> trials, std::size_t index, int response) {
    trials[index].response = response;
    return trials;
}

struct Matching {
    std::vector<StudyFile> files;
    std::vector<TimingLogFile> logs;
    StudyTiming timing;
};

// Parses kBlock as the one results file named resultsName and the header plus logText as the one
// log named logName, then matches the file's runs against that log.
Matching match(const std::string& resultsName, const std::string& logName,
               const std::string& logText) {
    Matching m;
    m.files.push_back({resultsName, parseResults(kBlock)});
    m.logs.push_back({logName, parseTimingLog(header() + logText)});
    m.timing = matchTiming(studyRuns(m.files), m.logs);
    return m;
}

const std::string kStart = "2026-12-17T09:14:03.125+01:00";

// Each case offers the block one log run. It is timed only when the results file name, the subject
// and each logged trial's pair, order and response agree with the record of the same num. A run
// that is not timed is listed once as unmatched. Logging fewer trials than the block holds still
// matches.
TEST(TimingMatch, ALogRunMatchesItsBlockOnlyWhenFileSubjectAndTrialsAgree) {
    struct Case {
        const char* name;
        std::string logText;
        bool matched;
    };
    const Case cases[] = {
        {"all agree", logRows(kStart, "Anna", "r.dat", kTrials), true},
        {"fewer rows than trials", logRows(kStart, "Anna", "r.dat", {kTrials[0]}), true},
        {"another results file", logRows(kStart, "Anna", "other.dat", kTrials), false},
        {"the file's name in another folder", logRows(kStart, "Anna", "old/r.dat", kTrials), false},
        {"another subject", logRows(kStart, "Ben", "r.dat", kTrials), false},
        {"a response differs", logRows(kStart, "Anna", "r.dat", with(kTrials, 1, 1)), false},
        {"an order differs", logRows(kStart, "Anna", "r.dat", {{0, 1, 1, 1}}), false},
        {"a pair differs", logRows(kStart, "Anna", "r.dat", {{0, 0, 0, 1}}), false},
        {"a num the block lacks", logRows(kStart, "Anna", "r.dat", {{3, 1, 0, 1}}), false},
    };
    for (const Case& c : cases) {
        const Matching m = match("r.dat", "timing.tsv", c.logText);
        ASSERT_EQ(m.timing.runs.size(), 1u) << c.name;
        EXPECT_EQ(m.timing.runs[0].timed(), c.matched) << c.name;
        EXPECT_EQ(m.timing.unmatched.size(), c.matched ? 0u : 1u) << c.name;
    }
}

// rows holds one entry per record at the record's position: rows written for nums 2 then 0 land at
// indices 2 and 0, and num 1, which has no row, stays null.
TEST(TimingMatch, EachRecordGetsTheRowOfItsNum) {
    // The log's rows in another order than the block's records.
    const Matching m =
        match("r.dat", "timing.tsv", logRows(kStart, "Anna", "r.dat", {kTrials[2], kTrials[0]}));
    const RunTiming& run = m.timing.runs[0];
    ASSERT_EQ(run.rows.size(), 3u);
    ASSERT_NE(run.rows[0], nullptr);
    EXPECT_EQ(run.rows[0]->num, 0);
    EXPECT_EQ(run.rows[1], nullptr);
    ASSERT_NE(run.rows[2], nullptr);
    EXPECT_EQ(run.rows[2]->num, 2);
    EXPECT_EQ(run.logName, "timing.tsv");
}

// Both runs in this log agree with the block; the one with three rows takes it and the one-row run
// is named as unmatched.
TEST(TimingMatch, NamesTheRowsOfARunNoBlockTakes) {
    const Matching m =
        match("r.dat", "timing.tsv",
              logRows(kStart, "Anna", "r.dat", kTrials) +
                  logRows("2026-12-17T10:00:00.000+01:00", "Anna", "r.dat", {kTrials[0]}));
    EXPECT_EQ(m.timing.runs[0].rows[1]->line, 3u) << "the run with more rows takes the block";
    ASSERT_EQ(m.timing.unmatched.size(), 1u);
    const UnmatchedLogRun& left = m.timing.unmatched[0];
    EXPECT_EQ(left.logName, "timing.tsv");
    EXPECT_EQ(left.firstLine, 5u);
    EXPECT_EQ(left.lastLine, 5u);
    EXPECT_EQ(left.rows, 1u);
    EXPECT_EQ(left.runStart, "2026-12-17T10:00:00.000+01:00");
    EXPECT_EQ(left.subject, "Anna");
    EXPECT_EQ(left.resultsFile, "r.dat");
}

// The program writes the results file's name as typed, relative to its working folder; the
// report may be run from elsewhere with the paths that lead there.
TEST(TimingMatch, AResultsFileIsFoundFromTheLogsFolderOrByItsPath) {
    // The results file lies in lab beside the log. The logged name is looked up from the log's
    // folder or taken as a path, so r.dat, ./r.dat and both absolute spellings reach it, while
    // s.dat does not.
    const testing::TempFolder folder;
    std::filesystem::create_directory(folder / "lab");
    std::ofstream(folder / "lab/r.dat") << kBlock;
    struct Case {
        const char* name;
        std::string logged;
        bool matched;
    };
    const Case cases[] = {
        {"beside the log", "r.dat", true},
        {"beside the log, with ./", "./r.dat", true},
        {"the absolute path", folder / "lab/r.dat", true},
        {"the absolute path by another way", folder / "lab/../lab/r.dat", true},
        {"another file beside the log", "s.dat", false},
    };
    for (const Case& c : cases) {
        const Matching m = match(folder / "lab/r.dat", folder / "lab/timing.tsv",
                                 logRows(kStart, "Anna", c.logged, kTrials));
        EXPECT_EQ(m.timing.runs[0].timed(), c.matched) << c.name;
    }
}

} // namespace
} // namespace sonmira::report
