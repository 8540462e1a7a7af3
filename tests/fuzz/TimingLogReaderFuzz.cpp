// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a timing log through sonmira-report's reader. Besides crashes and
// sanitizer reports it stops when the reader breaks its promises: a text whose first line is
// no log's header gives no rows, every line is a row, a problem or left empty, and every row
// it keeps holds figures its columns allow.
#include "run/ResultsFormat.h"
#include "tests/fuzz/Promise.h"
#include "tools/report/TimingLog.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

using namespace sonmira;

using sonmira::fuzz::require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const report::TimingLog log = report::parseTimingLog(text);

    std::size_t lines = 0;
    for (std::string_view rest = text; !rest.empty(); ++lines)
        run::results::takeLine(rest);

    if (!report::isTimingLogHeader(text)) {
        require(log.rows.empty(), "a text without a log's header gives no rows");
        require(log.problems.size() == 1 && log.problems.front().line == 1,
                "a text without a log's header is named once, at its first line");
    }
    std::size_t previousLine = 1;
    for (const report::LogRow& row : log.rows) {
        require(row.line > previousLine && row.line <= lines,
                "rows follow the header at increasing line numbers within the text");
        previousLine = row.line;
        require(row.num >= 0 && row.pair >= 0, "num and pair count from 0");
        require(row.order == 0 || row.order == 1, "order is 0 or 1");
        require(row.response >= -1 && row.response <= 1, "response is -1, 0 or 1");
        require(row.underruns >= 0, "underruns count from 0");
        require(row.isiFrames >= 0, "isi_frames count from 0");
        const bool empty = row.field(report::logColumn("first_onset_ms")).empty();
        require(row.played == !empty, "a row is of a trial played exactly when it has onsets");
        require(row.played || (row.gapFrames == 0 && row.isiFrames == 0),
                "a trial not played has no gap or Isi frames");
        for (const std::string& field : row.fields)
            require(field.find_first_of("\t\r\n") == std::string::npos,
                    "no field holds a TAB or a line end");
    }
    for (const report::LineProblem& problem : log.problems) {
        require(problem.line >= 1 && problem.line <= std::max<std::size_t>(lines, 1),
                "a problem names a line of the text");
        require(!problem.message.empty(), "a problem says what is wrong");
    }
    require(log.rows.size() + log.problems.size() <= std::max<std::size_t>(lines, 1),
            "no line is counted twice");
    return 0;
}
