// SPDX-License-Identifier: GPL-3.0-or-later
// The results file's writer against sonmira-report's reader: what the program writes is what
// the analysis reads, for every name and value the writer can be given.
#include "run/ResultsFile.h"
#include "run/ResultsFormat.h"
#include "tests/support/TempFolder.h"
#include "tools/report/ResultsReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace sonmira {
namespace {

namespace fs = std::filesystem;
using run::results::Record;

// These are the ends of the 32-bit range, used to show that the format carries any value the
// writer's type can hold.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct OddRun {
    const char* name;
    std::string subject;
    std::vector<Record> records;
};

// Each entry is written as one run. The subject with a tab, the subject that looks like a dashed
// header line and the bytes that are not valid UTF-8 must all read back unchanged.
const OddRun kOddRuns[] = {
    {"plain", "Anna", {{0, 0, 0, "a.wav", "a.wav", 0}, {1, 1, 1, "a.wav", "b.wav", 1}}},
    {"empty subject and names", "", {{0, 0, 1, "", "", -1}}},
    {"blanks kept at both ends", "  Ben  ", {{0, 2, 0, " a.wav", "b.wav ", 1}}},
    {"subject holding a tab", "Ben\tOkafor", {{0, 0, 0, "x", "y", 0}}},
    {"subject that looks like a header", ";---", {{0, 0, 0, "x", "x", 1}}},
    {"commas, quotes and semicolons",
     "O'Brien, \"Pat\"",
     {{0, 0, 0, "a,b.wav", ";c.wav", 1}, {1, 1, 1, "\"q\".wav", "d;e.wav", 0}}},
    {"UTF-8 and Latin-1 bytes", "J\xC3\xBCrgen", {{0, 0, 0, "t\xF6n.wav", "\xE9.wav", 0}}},
    {"stopped run", "Cleo", {{0, 0, 0, "a", "b", 1}, {1, 1, 1, "a", "a", -1}}},
};

// Each test gets its own temporary folder. m_folder is declared before m_path, so it is built
// first, and m_path can be taken from it.
class ResultsRoundTrip : public ::testing::Test {
protected:
    const testing::TempFolder m_folder;
    const fs::path m_path = m_folder / "results.dat";
};

TEST_F(ResultsRoundTrip, EveryRunReadsBackAsWritten) {
    {
        run::ResultsFile file(m_path.string());
        for (const OddRun& run : kOddRuns) {
            file.writeHeader(run.subject);
            for (const Record& r : run.records) {
                file.writeRecord(r.num, r.pair, r.order, r.stim1, r.stim2, r.response);
            }
        }
        file.close();
    }
    const report::ResultsContent content = report::readResultsFile(m_path.string());
    EXPECT_TRUE(content.problems.empty());
    ASSERT_EQ(content.runs.size(), std::size(kOddRuns));
    for (std::size_t i = 0; i < std::size(kOddRuns); ++i) {
        const OddRun& written = kOddRuns[i];
        const report::Run& read = content.runs[i];
        EXPECT_EQ(read.subject, written.subject) << written.name;
        ASSERT_EQ(read.records.size(), written.records.size()) << written.name;
        for (std::size_t j = 0; j < read.records.size(); ++j) {
            const report::TrialRecord& got = read.records[j];
            // The reader's fields are turned back into the writer's Record, num and pair cast to
            // 32 bits, so that whole records are compared at once.
            const Record back{static_cast<std::int32_t>(got.num),
                              static_cast<std::int32_t>(got.pair),
                              got.order,
                              got.stim1,
                              got.stim2,
                              got.response};
            EXPECT_EQ(back, written.records[j]) << written.name << ", record " << j;
        }
    }
}

// The format holds any 32-bit value; the reader's judgement of what a value means comes after.
TEST(ResultsFormat, NegativeAndExtremeFieldsReadBackExactly) {
    // These go through the format functions alone, without the report's range checks. Names such
    // as "-1" and "2147483648" that look like numbers must stay names.
    const Record records[] = {
        {-1, -2, -3, "a", "b", -1},
        {kMin, kMin, kMin, "a", "b", kMin},
        {kMax, kMax, kMax, "b", "a", kMax},
        {0, 0, 0, "-1", "2147483648", 0},
    };
    for (const Record& record : records) {
        const std::string line = run::results::recordLine(record);
        // readRecord is given the line without the line end that recordLine writes.
        const auto reading = run::results::readRecord(run::results::withoutLineEnd(line));
        ASSERT_TRUE(reading.record) << line;
        EXPECT_EQ(*reading.record, record) << line;
    }
}

TEST(ResultsFormat, ValuesTheWriterCannotProduceAreNotRecords) {
    struct Case {
        const char* line;
        std::size_t fields;
        std::optional<std::size_t> badField;
    };
    // The cases are one past the int32 maximum, one below the minimum, an explicit plus sign and a
    // leading blank, each naming its field's index. A 7-field line names no field, because the
    // field count is what is wrong.
    const Case cases[] = {
        {"2147483648\t0\t0\ta\tb\t0", 6, 0},
        {"0\t-2147483649\t0\ta\tb\t0", 6, 1},
        {"0\t0\t+1\ta\tb\t0", 6, 2},
        {"0\t0\t0\ta\tb\t 1", 6, 5},
        {"0\t0\t0\ta\tb\tc\t1", 7, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto reading = run::results::readRecord(c.line);
        EXPECT_FALSE(reading.record) << c.line;
        EXPECT_EQ(reading.fields.size(), c.fields) << c.line;
        EXPECT_EQ(reading.badField, c.badField) << c.line;
    }
}

// A negative Pair or Order is a valid line of the format but no trial the program can have
// run, and the report leaves it out by its line number.
TEST_F(ResultsRoundTrip, NegativeIndicesAreWrittenAndReportedNotCounted) {
    {
        run::ResultsFile file(m_path.string());
        file.writeHeader("S");
        file.writeRecord(0, -1, 0, "a", "b", 1);
        file.writeRecord(1, 0, -1, "a", "b", 1);
        file.writeRecord(2, 0, 0, "a", "b", -1);
        file.close();
    }
    const report::ResultsContent content = report::readResultsFile(m_path.string());
    ASSERT_EQ(content.problems.size(), 2u);
    EXPECT_EQ(content.problems[0].line, 4u);
    EXPECT_EQ(content.problems[0].message, "Pair is \"-1\", expected a pair index from 0");
    EXPECT_EQ(content.problems[1].message, "Order is \"-1\", expected 0 or 1");
    ASSERT_EQ(content.runs.size(), 1u);
    ASSERT_EQ(content.runs[0].records.size(), 1u);
    EXPECT_EQ(content.runs[0].records[0].response, -1);
}

} // namespace
} // namespace sonmira
