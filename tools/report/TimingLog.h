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
// writes them. Readers find them by name: older logs lack `seed` and `other_streams`, and a column
// added later must not shift the others.
enum class LogColumn : std::size_t {
    RunStart,
    Subject,
    ResultsFile,
    ParameterFile,
    ParameterSha256,
    ProgramVersion,
    Seed,
    Device,
    DeviceRate,
    VolumePercent,
    Num,
    Rep,
    Pair,
    Order,
    FirstSound,
    SecondSound,
    FirstOnsetMs,
    SecondOnsetMs,
    GapFrames,
    IsiFrames,
    Late,
    Underruns,
    OtherStreams,
    Response,
    ResponseMs,
    RtOnsetMs,
    RtOffsetMs,
};

inline constexpr std::size_t kLogColumnCount = run::timing::kColumns.size();
inline constexpr const auto& kLogColumnNames = run::timing::kColumns;
static_assert(static_cast<std::size_t>(LogColumn::RtOffsetMs) + 1 == kLogColumnCount);

// One trial of the log: every column's text as written (empty for a column the file lacks),
// and the figures the report works with.
struct LogRow {
    std::size_t line = 0; // 1-based line number in the log
    std::array<std::string, kLogColumnCount> fields;
    std::int64_t num = 0;
    std::int64_t pair = 0;
    int order = 0;
    int response = 0;
    std::int64_t gapFrames = 0;
    std::int64_t isiFrames = 0;
    bool late = false;
    std::int64_t underruns = 0;
    std::optional<double> rtOffsetMs; // empty for a trial without an answer

    const std::string& field(LogColumn column) const {
        return fields[static_cast<std::size_t>(column)];
    }
};

struct TimingLog {
    std::vector<LogRow> rows;
    std::vector<LineProblem> problems;
};

// True when `firstLine` (its line end allowed) is a timing log's header: it names every column
// above, `seed` and `other_streams` optional, in any order, other names allowed.
bool isTimingLogHeader(std::string_view firstLine);

// Reads the text of a timing log, header first; LF or CR LF line ends. A row that cannot be
// read (a field too many or too few, a number that is not one) is named and left out.
TimingLog parseTimingLog(std::string_view text);

// The log at `path`, or nothing when the file is not a timing log (or cannot be read: the
// results reader then says why). Throws ResultsFileError when a log's reading fails midway.
std::optional<TimingLog> readTimingLogIfLog(const std::string& path);

} // namespace sonmira::report
