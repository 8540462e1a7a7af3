// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ResultsReader.h"

#include <gtest/gtest.h>

#include <string>

namespace sonmira::report {
namespace {

const std::string kFixture =
    std::string(SONMIRA_TOOLS_FIXTURES) + "/two-runs-second-stopped-one-malformed.dat";

const std::string kHeader = ";------------------------------------------------\r\n"
                            ";Subject=\tAnna\r\n"
                            ";Num Pair Order Stim1 Stim2 Response \r\n";

TEST(ResultsReader, ReadsEveryRunOfTheFixture) {
    const ResultsContent content = readResultsFile(kFixture);
    ASSERT_EQ(content.runs.size(), 2u);
    EXPECT_EQ(content.runs[0].subject, "Anna");
    EXPECT_EQ(content.runs[0].firstLine, 1u);
    EXPECT_EQ(content.runs[0].records.size(), 8u);
    EXPECT_EQ(content.runs[1].subject, "Ben Okafor");
    EXPECT_EQ(content.runs[1].firstLine, 12u);
    EXPECT_EQ(content.runs[1].records.size(), 5u);

    const TrialRecord& last = content.runs[1].records.back();
    EXPECT_EQ(last.line, 20u);
    EXPECT_EQ(last.num, 5);
    EXPECT_EQ(last.pair, 2);
    EXPECT_EQ(last.order, 1);
    EXPECT_EQ(last.stim1, "c.wav");
    EXPECT_EQ(last.stim2, "c.wav");
    EXPECT_EQ(last.response, -1);

    // The malformed line has 5 fields. It is a problem on its own and is not one of the second
    // run's five records.
    ASSERT_EQ(content.problems.size(), 1u);
    EXPECT_EQ(content.problems[0].line, 18u);
    EXPECT_NE(content.problems[0].message.find("found 5"), std::string::npos);
}

TEST(ResultsReader, ReadsLineFeedOnlyFilesAsCarriageReturnOnes) {
    const ResultsContent crlf = parseResults(kHeader + "0\t1\t0\ta.wav\tb.wav\t1\r\n");
    // This file has LF endings, no column-names line and no line end after its last record, and
    // still reads as one clean run.
    const ResultsContent lf = parseResults(";---\n;Subject=\tAnna\n0\t1\t0\ta.wav\tb.wav\t1");
    ASSERT_EQ(crlf.runs.size(), 1u);
    ASSERT_EQ(lf.runs.size(), 1u);
    ASSERT_EQ(lf.runs[0].records.size(), 1u);
    EXPECT_EQ(lf.runs[0].records[0].stim2, crlf.runs[0].records[0].stim2);
    EXPECT_EQ(lf.runs[0].records[0].response, 1);
    EXPECT_TRUE(lf.problems.empty());
}

TEST(ResultsReader, KeepsNamesAndSubjectsAsWritten) {
    // Fields are kept as written: the subject may be empty, and the blanks and letter case in
    // names are kept. So " a.wav" and "A.WAV " differ, and the pair is not a same pair.
    const ResultsContent content =
        parseResults(";---\r\n;Subject=\t\r\n0\t0\t0\t a.wav\tA.WAV \t0\r\n");
    ASSERT_EQ(content.runs.size(), 1u);
    EXPECT_EQ(content.runs[0].subject, "");
    const TrialRecord& record = content.runs[0].records.at(0);
    EXPECT_EQ(record.stim1, " a.wav");
    EXPECT_EQ(record.stim2, "A.WAV ");
    EXPECT_FALSE(record.isSamePair());
}

TEST(ResultsReader, StartsARunAtASubjectLineWithoutItsDashedLine) {
    // A subject line alone, with no dashed line before it, is enough to start a new run.
    const ResultsContent content = parseResults(kHeader + "0\t0\t0\ta\ta\t0\r\n"
                                                          ";Subject=\tBen\r\n"
                                                          "0\t0\t0\ta\ta\t1\r\n");
    ASSERT_EQ(content.runs.size(), 2u);
    EXPECT_EQ(content.runs[1].subject, "Ben");
    EXPECT_EQ(content.runs[1].records.size(), 1u);
}

struct MalformedLine {
    const char* name;
    const char* line;
    const char* message;
};

// Each line breaks exactly one rule, and the message fragment is what the problem must contain. A
// tab inside a name splits it into 7 fields; spaces instead of tabs leave one field.
constexpr MalformedLine kMalformed[] = {
    {"too few fields", "0\t1\t0\ta.wav\tb.wav", "found 5"},
    {"name holding a tab", "0\t1\t0\ta\t.wav\tb.wav\t1", "found 7"},
    {"spaces instead of tabs", "0 1 0 a.wav b.wav 1", "found 1"},
    {"num not a number", "x\t1\t0\ta.wav\tb.wav\t1", "Num is \"x\""},
    {"negative pair", "0\t-1\t0\ta.wav\tb.wav\t1", "Pair is \"-1\""},
    {"order out of range", "0\t1\t2\ta.wav\tb.wav\t1", "Order is \"2\", expected 0 or 1"},
    {"response out of range", "0\t1\t0\ta.wav\tb.wav\t2", "Response is \"2\""},
    {"response with trailing junk", "0\t1\t0\ta.wav\tb.wav\t1x", "Response is \"1x\""},
    {"empty response", "0\t1\t0\ta.wav\tb.wav\t", "Response is \"\""},
};

TEST(ResultsReader, ReportsMalformedLinesByNumberAndReadsOn) {
    for (const MalformedLine& c : kMalformed) {
        // A valid record follows the bad line, so the test shows the reader goes on and keeps that
        // record in the run.
        const ResultsContent content =
            parseResults(kHeader + c.line + "\r\n" + "1\t0\t1\ta.wav\ta.wav\t0\r\n");
        ASSERT_EQ(content.problems.size(), 1u) << c.name;
        EXPECT_EQ(content.problems[0].line, 4u) << c.name;
        EXPECT_NE(content.problems[0].message.find(c.message), std::string::npos)
            << c.name << ": " << content.problems[0].message;
        ASSERT_EQ(content.runs.size(), 1u) << c.name;
        EXPECT_EQ(content.runs[0].records.size(), 1u) << c.name;
    }
}

TEST(ResultsReader, ReportsRecordsBeforeTheFirstHeader) {
    // A record before any header belongs to no run and is a problem of its own. The header after
    // it still opens a run with no records.
    const ResultsContent content = parseResults("0\t0\t0\ta\ta\t0\r\n" + kHeader);
    ASSERT_EQ(content.problems.size(), 1u);
    EXPECT_EQ(content.problems[0].line, 1u);
    EXPECT_NE(content.problems[0].message.find("before the first header"), std::string::npos);
    ASSERT_EQ(content.runs.size(), 1u);
    EXPECT_TRUE(content.runs[0].records.empty());
}

TEST(ResultsReader, NamesTheFileItCannotRead) {
    try {
        readResultsFile("/nonexistent/results.dat");
        FAIL() << "no error";
    } catch (const ResultsFileError& error) {
        // The error names the path together with the system's reason.
        EXPECT_STREQ(error.what(),
                     "cannot read results file \"/nonexistent/results.dat\": No such file or "
                     "directory");
    }
    // A folder cannot be read as a results file either.
    EXPECT_THROW(readResultsFile(SONMIRA_TOOLS_FIXTURES), ResultsFileError);
}

} // namespace
} // namespace sonmira::report
