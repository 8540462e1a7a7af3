// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingLog.h"

#include "run/TimingLogFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sonmira::report {
namespace {

// The separator goes before a field only once the line already holds text, so the line never
// starts with a separator.
std::string joined(const std::vector<std::string>& fields, char separator = '\t') {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : std::string(1, separator)) + field;
    }
    return line;
}

// Column names in index order from 0 to kLogColumnCount - 1, so a header made from them has every
// column where logColumn expects it.
std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        names.emplace_back(logColumnName(column));
    }
    return names;
}

// A row of a complete answered trial, in the order of allNames().
std::vector<std::string> goodRow() {
    // Keyed by column name so the row can be built in index order below; the seed is kept as text,
    // as the log holds it.
    const std::map<std::string_view, std::string> values = {
        {"run_start", "2026-12-17T09:14:03.125+01:00"},
        {"subject", "Anna"},
        {"results_file", "results.dat"},
        {"parameter_file", "study.ini"},
        {"parameter_sha256", std::string(64, 'a')},
        {"program_version", "0.1.0"},
        {"seed", "18446744073709551557"},
        {"device", "default"},
        {"device_rate", "44100"},
        {"volume_percent", "72"},
        {"num", "3"},
        {"rep", "1"},
        {"pair", "2"},
        {"order", "1"},
        {"first_sound", "b.wav"},
        {"second_sound", "a.wav"},
        {"first_onset_ms", "1000.00"},
        {"second_onset_ms", "2000.00"},
        {"gap_frames", "22050"},
        {"isi_frames", "22050"},
        {"late", "0"},
        {"underruns", "0"},
        {"other_streams", "paplay,Mail"},
        {"response", "1"},
        {"response_ms", "3120.40"},
        {"rt_onset_ms", "1120.40"},
        {"rt_offset_ms", "620.40"},
        {"phase", "test"}};
    // A column without a value here is one this test does not look at: it is left empty.
    std::vector<std::string> row;
    // Each column is looked up by name, so row[i] belongs to column i; a column the map does not
    // name (break_before_ms, for one) stays empty.
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        const auto value = values.find(logColumnName(column));
        row.push_back(value == values.end() ? "" : value->second);
    }
    return row;
}

// The vector is taken by value, so the caller's list is untouched; the fields after the erased one
// move down by one index.
std::vector<std::string> without(std::vector<std::string> fields, std::size_t column) {
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(column));
    return fields;
}

// Some optional columns may be missing, and order and unknown extra names do not matter, but
// rt_offset_ms must be present and the names must be tab-separated.
TEST(TimingLog, TellsALogByTheNamesInItsFirstLine) {
    struct Case {
        const char* name;
        std::string line;
        bool log;
    };
    // Columns 0 and 25 swapped, and an unknown name "room" put in at index 3, both still taken as
    // a log.
    std::vector<std::string> reordered = allNames();
    std::swap(reordered[0], reordered[25]);
    std::vector<std::string> extra = allNames();
    extra.insert(extra.begin() + 3, "room");
    const Case cases[] = {
        {"as written", joined(allNames()), true},
        {"without seed", joined(without(allNames(), logColumn("seed"))), true},
        {"without phase and break_before_ms",
         joined(without(without(allNames(), logColumn("break_before_ms")), logColumn("phase"))),
         true},
        {"without other_streams, as before it was logged",
         joined(without(allNames(), logColumn("other_streams"))), true},
        {"with CR LF", joined(allNames()) + "\r\n", true},
        {"after a byte-order mark", "\xEF\xBB\xBF" + joined(allNames()), true},
        {"columns in another order", joined(reordered), true},
        {"a column more", joined(extra), true},
        {"without rt_offset_ms", joined(without(allNames(), logColumn("rt_offset_ms"))), false},
        {"names with blanks between", joined(allNames(), ' '), false},
        {"a results file's separator", ";------------------------------------------------", false},
        {"empty", "", false},
    };
    // The case name after << tells which line failed.
    for (const Case& c : cases) {
        EXPECT_EQ(isTimingLogHeader(c.line), c.log) << c.name;
    }
}

// The same row read twice: once with LF endings and every column, once with CR LF endings and no
// seed column.
TEST(TimingLog, ReadsColumnsByNameWithOrWithoutSeed) {
    const TimingLog withSeed = parseTimingLog(joined(allNames()) + "\n" + joined(goodRow()) + "\n");
    const TimingLog withoutSeed =
        parseTimingLog(joined(without(allNames(), logColumn("seed"))) + "\r\n" +
                       joined(without(goodRow(), logColumn("seed"))) + "\r\n");
    for (const TimingLog* log : {&withSeed, &withoutSeed}) {
        // The text after << is built only when the assertion fails, so front() is never called on
        // an empty list.
        ASSERT_TRUE(log->problems.empty()) << log->problems.front().message;
        ASSERT_EQ(log->rows.size(), 1u);
        const LogRow& row = log->rows.front();
        EXPECT_EQ(row.line, 2u);
        EXPECT_EQ(row.num, 3);
        EXPECT_EQ(row.pair, 2);
        EXPECT_EQ(row.order, 1);
        EXPECT_EQ(row.response, 1);
        EXPECT_EQ(row.field(logColumn("second_sound")), "a.wav");
        EXPECT_EQ(row.field(logColumn("rt_offset_ms")), "620.40") << "kept as written, no CR";
        ASSERT_TRUE(row.rtOffsetMs);
        EXPECT_DOUBLE_EQ(*row.rtOffsetMs, 620.40);
    }
    // A column missing from the header reads as an empty field.
    EXPECT_EQ(withSeed.rows.front().field(logColumn("seed")), "18446744073709551557");
    EXPECT_EQ(withoutSeed.rows.front().field(logColumn("seed")), "");
}

TEST(TimingLog, NamesTheLineOfARowItCannotReadAndReadsOn) {
    struct Case {
        const char* name;
        std::size_t column;
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {"num not a number", logColumn("num"), "three",
         "num is \"three\", expected a trial number"},
        {"negative pair", logColumn("pair"), "-1", "pair is \"-1\", expected a pair index from 0"},
        {"order 2", logColumn("order"), "2", "order is \"2\", expected 0 or 1"},
        {"response 3", logColumn("response"), "3", "response is \"3\", expected -1, 0 or 1"},
        {"decimal comma", logColumn("rt_offset_ms"), "620,40",
         "rt_offset_ms is \"620,40\", expected milliseconds"},
        {"onset empty", logColumn("first_onset_ms"), "",
         "device_rate, first_onset_ms, second_onset_ms, gap_frames and isi_frames are all "
         "given for a trial played, all empty for one not played"},
        {"gap with a unit", logColumn("gap_frames"), "22050f", "gap_frames is \"22050f\""},
        {"late yes", logColumn("late"), "yes", "late is \"yes\", expected 0 or 1"},
        {"seed signed", logColumn("seed"), "-5", "seed is \"-5\", expected a decimal number"},
        {"volume in words", logColumn("volume_percent"), "loud", "volume_percent is \"loud\""},
        {"phase misspelt", logColumn("phase"), "warmup",
         "phase is \"warmup\", expected test or practice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bad = goodRow();
        bad[static_cast<std::size_t>(c.column)] = c.value;
        const TimingLog log = parseTimingLog(joined(allNames()) + "\n" + joined(bad) + "\n" +
                                             joined(goodRow()) + "\n");
        ASSERT_EQ(log.problems.size(), 1u) << c.name;
        EXPECT_EQ(log.problems.front().line, 2u) << c.name;
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the expected text and lets it go on.
        EXPECT_EQ(log.problems.front().message.rfind(c.message, 0), 0u)
            << c.name << ": " << log.problems.front().message;
        ASSERT_EQ(log.rows.size(), 1u) << c.name;
        EXPECT_EQ(log.rows.front().line, 3u) << c.name;
    }
}

TEST(TimingLog, ARowWithAFieldTooFewOrTooManyIsNamed) {
    std::vector<std::string> shortRow = goodRow();
    shortRow.pop_back();
    std::vector<std::string> longRow = goodRow();
    longRow.push_back("x");
    const TimingLog log =
        parseTimingLog(joined(allNames()) + "\n" + joined(shortRow) + "\n\n" + joined(longRow));
    ASSERT_EQ(log.problems.size(), 2u);
    EXPECT_EQ(log.problems[0].line, 2u);
    // Only the short row's message is checked word for word; for the long row only its line number
    // is checked.
    EXPECT_EQ(log.problems[0].message, "expected " + std::to_string(kLogColumnCount) +
                                           " tab-separated fields as the header names, found " +
                                           std::to_string(kLogColumnCount - 1));
    EXPECT_EQ(log.problems[1].line, 4u) << "the empty line is counted and skipped";
    EXPECT_TRUE(log.rows.empty());
}

TEST(TimingLog, PracticeRowsAreCountedAndLeftOut) {
    std::vector<std::string> practice = goodRow();
    practice[logColumn("phase")] = "practice";
    std::vector<std::string> afterBreak = goodRow();
    afterBreak[logColumn("break_before_ms")] = "61234.57";
    const TimingLog log = parseTimingLog(joined(allNames()) + "\n" + joined(practice) + "\n" +
                                         joined(practice) + "\n" + joined(afterBreak) + "\n");
    EXPECT_TRUE(log.problems.empty());
    EXPECT_EQ(log.practiceRows, 2u);
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows.front().line, 4u);
    EXPECT_EQ(log.rows.front().field(logColumn("break_before_ms")), "61234.57");
}

// Response -1 with empty response times and an empty volume is still a readable row, and it has no
// rtOffsetMs.
TEST(TimingLog, AnUnansweredTrialHasNoResponseTime) {
    std::vector<std::string> row = goodRow();
    for (const std::size_t column : {logColumn("response_ms"), logColumn("rt_onset_ms"),
                                     logColumn("rt_offset_ms"), logColumn("volume_percent")}) {
        row[static_cast<std::size_t>(column)] = "";
    }
    row[logColumn("response")] = "-1";
    const TimingLog log = parseTimingLog(joined(allNames()) + "\n" + joined(row) + "\n");
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows.front().response, -1);
    EXPECT_FALSE(log.rows.front().rtOffsetMs);
}

// Every kind of trial the program logs, as its own writer writes the row.
TEST(TimingLog, ReadsEveryKindOfRowTheProgramWrites) {
    using Clock = run::timing::Clock;
    using std::chrono::milliseconds;
    // Every instant below is counted from this start, so times in the log stay small and easy to
    // check.
    const Clock::time_point start{milliseconds(5000)};
    // The device "testsink" and seed 42 are checked in every row read back below.
    const run::timing::RunFacts run{"2026-12-17T09:14:03.125+01:00",
                                    start,
                                    "Anna",
                                    "results.dat",
                                    "/lab/study.ini",
                                    std::string(64, 'a'),
                                    "0.1.0",
                                    42,
                                    "testsink",
                                    std::nullopt};
    // The second sound ends at start + 900 ms; an answer at start + 1150 ms gives rt_offset_ms
    // 1150 - 900 = 250.
    media::PairTiming heard;
    heard.rate = 48000;
    heard.firstOnset = start + milliseconds(100);
    heard.secondOnset = start + milliseconds(600);
    heard.secondEnd = start + milliseconds(900);
    heard.gapFrames = 4800;
    heard.isiFrames = 4800;
    heard.late = true;
    heard.underruns = 2;
    struct Case {
        const char* name;
        run::timing::TrialFacts trial;
        bool played;
        std::optional<double> rtOffsetMs;
    };
    // A trial without PairTiming is one not played, so it has no timing fields and no response
    // time, even if a response of 1 is recorded.
    const Case cases[] = {
        {"answered",
         {0, 1, 0, 1, "a.wav", "b.wav", heard, 1, start + milliseconds(1150)},
         true,
         250.0},
        {"answer moment unknown",
         {1, 1, 1, 0, "c.wav", "c.wav", heard, 0, std::nullopt},
         true,
         std::nullopt},
        {"stopped while it played",
         {2, 1, 0, 1, "a.wav", "b.wav", heard, -1, std::nullopt},
         true,
         std::nullopt},
        // A stop in the break, or an output that changed: recorded -1, nothing heard.
        {"not played",
         {3, 2, 1, 0, "b.wav", "a.wav", std::nullopt, -1, std::nullopt},
         false,
         std::nullopt},
        {"not played yet answered",
         {4, 2, 1, 0, "b.wav", "a.wav", std::nullopt, 1, start + milliseconds(40)},
         false,
         std::nullopt},
    };
    // The text comes from the program's own header and row writers, so this checks that the reader
    // takes whatever the writer makes.
    std::string text = run::timing::headerLine();
    for (const Case& c : cases) {
        text += run::timing::rowLine(run, c.trial);
    }
    const TimingLog log = parseTimingLog(text);
    // Each problem becomes its own failure with its line and message, so all of them show, not
    // just how many there are.
    for (const LineProblem& problem : log.problems) {
        ADD_FAILURE() << "line " << problem.line << ": " << problem.message;
    }
    ASSERT_EQ(log.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const LogRow& row = log.rows[i];
        EXPECT_EQ(row.num, c.trial.num) << c.name;
        EXPECT_EQ(row.pair, c.trial.pair) << c.name;
        EXPECT_EQ(row.order, c.trial.order) << c.name;
        EXPECT_EQ(row.response, c.trial.response) << c.name;
        EXPECT_EQ(row.played, c.played) << c.name;
        // A row not played reads as 0 gap frames, not late and 0 underruns; a played one has the
        // values of heard.
        EXPECT_EQ(row.gapFrames, c.played ? 4800 : 0) << c.name;
        EXPECT_EQ(row.late, c.played) << c.name;
        EXPECT_EQ(row.underruns, c.played ? 2 : 0) << c.name;
        EXPECT_EQ(row.rtOffsetMs, c.rtOffsetMs) << c.name;
        EXPECT_EQ(row.field(logColumn("device")), "testsink") << c.name;
        EXPECT_EQ(row.field(logColumn("seed")), "42") << c.name;
    }
}

TEST(TimingLog, ReadsLinesEndedByACarriageReturnAlone) {
    const TimingLog log = parseTimingLog(joined(allNames()) + "\r" + joined(goodRow()) + "\r\r" +
                                         joined(goodRow()) + "\r");
    EXPECT_TRUE(log.problems.empty());
    ASSERT_EQ(log.rows.size(), 2u);
    EXPECT_EQ(log.rows[1].line, 4u);
    EXPECT_EQ(log.rows[1].field(logColumn("rt_offset_ms")), "620.40");
    // The header is still recognised when its line ends with a lone CR and another line follows.
    EXPECT_TRUE(isTimingLogHeader(joined(allNames()) + "\r" + joined(goodRow())));
}

// Which copy would hold the figures is anyone's guess: the header is refused, naming it.
TEST(TimingLog, RefusesAHeaderThatNamesAColumnTwice) {
    // A known column (num, with "extra" to keep the count even) and an unknown one (notes) each
    // named twice; the row gets two more fields so it has as many fields as the header.
    for (const std::string& twice : {std::string("num"), std::string("notes")}) {
        std::vector<std::string> names = allNames();
        names.push_back(twice);
        names.push_back(twice == "num" ? "extra" : twice);
        std::vector<std::string> row = goodRow();
        row.push_back("x");
        row.push_back("y");
        const TimingLog log = parseTimingLog(joined(names) + "\n" + joined(row) + "\n");
        ASSERT_EQ(log.problems.size(), 1u) << twice;
        EXPECT_EQ(log.problems.front().line, 1u);
        EXPECT_EQ(log.problems.front().message, "the header names the column \"" + twice +
                                                    "\" twice, so its rows cannot be read");
        EXPECT_TRUE(log.rows.empty());
    }
}

} // namespace
} // namespace sonmira::report
