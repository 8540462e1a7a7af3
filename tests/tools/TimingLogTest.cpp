// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonmira::report {
namespace {

std::string joined(const std::vector<std::string>& fields, char separator = '\t') {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : std::string(1, separator)) + field;
    }
    return line;
}

std::vector<std::string> allNames() {
    return {kLogColumnNames.begin(), kLogColumnNames.end()};
}

// A row of a complete answered trial, in the order of allNames().
std::vector<std::string> goodRow() {
    return {"2026-12-17T09:14:03.125+01:00",
            "Anna",
            "results.dat",
            "study.ini",
            std::string(64, 'a'),
            "0.1.0",
            "18446744073709551557",
            "default",
            "44100",
            "72",
            "3",
            "1",
            "2",
            "1",
            "b.wav",
            "a.wav",
            "1000.00",
            "2000.00",
            "22050",
            "22050",
            "0",
            "0",
            "paplay,Mail",
            "1",
            "3120.40",
            "1120.40",
            "620.40"};
}

std::vector<std::string> without(std::vector<std::string> fields, LogColumn column) {
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(column));
    return fields;
}

TEST(TimingLog, TellsALogByTheNamesInItsFirstLine) {
    struct Case {
        const char* name;
        std::string line;
        bool log;
    };
    std::vector<std::string> reordered = allNames();
    std::swap(reordered[0], reordered[25]);
    std::vector<std::string> extra = allNames();
    extra.insert(extra.begin() + 3, "room");
    const Case cases[] = {
        {"as written", joined(allNames()), true},
        {"without seed", joined(without(allNames(), LogColumn::Seed)), true},
        {"without other_streams, as before it was logged",
         joined(without(allNames(), LogColumn::OtherStreams)), true},
        {"with CR LF", joined(allNames()) + "\r\n", true},
        {"after a byte-order mark", "\xEF\xBB\xBF" + joined(allNames()), true},
        {"columns in another order", joined(reordered), true},
        {"a column more", joined(extra), true},
        {"without rt_offset_ms", joined(without(allNames(), LogColumn::RtOffsetMs)), false},
        {"names with blanks between", joined(allNames(), ' '), false},
        {"a results file's separator", ";------------------------------------------------", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTimingLogHeader(c.line), c.log) << c.name;
    }
}

TEST(TimingLog, ReadsColumnsByNameWithOrWithoutSeed) {
    const TimingLog withSeed = parseTimingLog(joined(allNames()) + "\n" + joined(goodRow()) + "\n");
    const TimingLog withoutSeed =
        parseTimingLog(joined(without(allNames(), LogColumn::Seed)) + "\r\n" +
                       joined(without(goodRow(), LogColumn::Seed)) + "\r\n");
    for (const TimingLog* log : {&withSeed, &withoutSeed}) {
        ASSERT_TRUE(log->problems.empty()) << log->problems.front().message;
        ASSERT_EQ(log->rows.size(), 1u);
        const LogRow& row = log->rows.front();
        EXPECT_EQ(row.line, 2u);
        EXPECT_EQ(row.num, 3);
        EXPECT_EQ(row.pair, 2);
        EXPECT_EQ(row.order, 1);
        EXPECT_EQ(row.response, 1);
        EXPECT_EQ(row.field(LogColumn::SecondSound), "a.wav");
        EXPECT_EQ(row.field(LogColumn::RtOffsetMs), "620.40") << "kept as written, no CR";
        ASSERT_TRUE(row.rtOffsetMs);
        EXPECT_DOUBLE_EQ(*row.rtOffsetMs, 620.40);
    }
    EXPECT_EQ(withSeed.rows.front().field(LogColumn::Seed), "18446744073709551557");
    EXPECT_EQ(withoutSeed.rows.front().field(LogColumn::Seed), "");
}

TEST(TimingLog, NamesTheLineOfARowItCannotReadAndReadsOn) {
    struct Case {
        const char* name;
        LogColumn column;
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {"num not a number", LogColumn::Num, "three", "num is \"three\", expected a trial number"},
        {"negative pair", LogColumn::Pair, "-1", "pair is \"-1\", expected a pair index from 0"},
        {"order 2", LogColumn::Order, "2", "order is \"2\", expected 0 or 1"},
        {"response 3", LogColumn::Response, "3", "response is \"3\", expected -1, 0 or 1"},
        {"decimal comma", LogColumn::RtOffsetMs, "620,40",
         "rt_offset_ms is \"620,40\", expected milliseconds"},
        {"onset empty", LogColumn::FirstOnsetMs, "", "first_onset_ms is \"\", expected"},
        {"gap with a unit", LogColumn::GapFrames, "22050f", "gap_frames is \"22050f\""},
        {"late yes", LogColumn::Late, "yes", "late is \"yes\", expected 0 or 1"},
        {"seed signed", LogColumn::Seed, "-5", "seed is \"-5\", expected a decimal number"},
        {"volume in words", LogColumn::VolumePercent, "loud", "volume_percent is \"loud\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bad = goodRow();
        bad[static_cast<std::size_t>(c.column)] = c.value;
        const TimingLog log = parseTimingLog(joined(allNames()) + "\n" + joined(bad) + "\n" +
                                             joined(goodRow()) + "\n");
        ASSERT_EQ(log.problems.size(), 1u) << c.name;
        EXPECT_EQ(log.problems.front().line, 2u) << c.name;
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
    EXPECT_EQ(log.problems[0].message,
              "expected 27 tab-separated fields as the header names, found 26");
    EXPECT_EQ(log.problems[1].line, 4u) << "the empty line is counted and skipped";
    EXPECT_TRUE(log.rows.empty());
}

TEST(TimingLog, AnUnansweredTrialHasNoResponseTime) {
    std::vector<std::string> row = goodRow();
    for (const LogColumn column : {LogColumn::ResponseMs, LogColumn::RtOnsetMs,
                                   LogColumn::RtOffsetMs, LogColumn::VolumePercent}) {
        row[static_cast<std::size_t>(column)] = "";
    }
    row[static_cast<std::size_t>(LogColumn::Response)] = "-1";
    const TimingLog log = parseTimingLog(joined(allNames()) + "\n" + joined(row) + "\n");
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows.front().response, -1);
    EXPECT_FALSE(log.rows.front().rtOffsetMs);
}

} // namespace
} // namespace sonmira::report
