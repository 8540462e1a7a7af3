// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/TimingLogColumns.h"
#include "tools/report/ResultsReader.h"

namespace sonmira::report {

// The columns of the timing log the program writes beside the results file, in the order it
// writes them; a field is found by its column's name: row.field(logColumn("device")).
inline constexpr std::size_t kLogColumnCount = run::timing::kColumnCount;
constexpr std::string_view logColumnName(std::size_t column) {
    return run::timing::kColumns[column].name;
}
consteval std::size_t logColumn(std::string_view name) {
    return run::timing::column(name);
}

// One trial of the log: every column's text as written (empty for a column the file lacks),
// and the figures the report works with.
struct LogRow {
    std::size_t line = 0; // 1-based line number in the log
    std::array<std::string, kLogColumnCount> fields;
    std::int64_t num = 0;
    std::int64_t pair = 0;
    int order = 0;
    int response = 0;
    // False for a trial recorded without being played (a stop in the break, a changed
    // output): its rate, onsets, gap and Isi frames are empty, and the figures below 0.
    bool played = true;
    std::int64_t gapFrames = 0;
    std::int64_t isiFrames = 0;
    bool late = false;
    std::int64_t underruns = 0;
    std::optional<double> rtOffsetMs; // empty for a trial without an answer

    const std::string& field(std::size_t column) const { return fields[column]; }
};

struct TimingLog {
    std::vector<LogRow> rows;
    std::vector<LineProblem> problems;
    // Rows of practice trials, which no figure counts: left out of `rows`.
    std::size_t practiceRows = 0;
};

// True when the first line of `text` is a timing log's header: it names every column above
// (those a log may lack excepted), in any order, other names allowed.
bool isTimingLogHeader(std::string_view text);

// Reads the text of a timing log, header first; LF, CR LF or CR line ends. A row that cannot
// be read (a field too many or too few, a number that is not one) is named and left out; a
// header that names a column twice gives no rows.
TimingLog parseTimingLog(std::string_view text);

// The log at `path`, or nothing when the file is not a timing log. Throws ResultsFileError
// when it cannot be read.
std::optional<TimingLog> readTimingLogIfLog(const std::string& path);

} // namespace sonmira::report
