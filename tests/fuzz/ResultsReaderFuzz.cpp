// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a results file through sonmira-report's reader. Besides crashes and
// sanitizer reports it stops when the reader breaks its promises: every line is read as a
// header, a record or a problem, and every record it keeps is one the writer's own layout
// gives back unchanged.
#include "run/ResultsFormat.h"
#include "tests/fuzz/Promise.h"
#include "tools/report/ResultsReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace sonmira;

using sonmira::fuzz::require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const report::ResultsContent content = report::parseResults(text);

    // The lines are counted independently of the reader, with the same takeLine the format uses;
    // each call shortens rest, and empty input gives 0 lines.
    std::size_t lines = 0;
    std::size_t headerLines = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view line = run::results::takeLine(rest);
        ++lines;
        headerLines += run::results::isHeaderLine(line) ? 1 : 0;
    }
    // Each run must have a header line of its own, so there cannot be more runs than header lines.
    require(content.runs.size() <= headerLines, "a run starts only at a header line");

    std::size_t records = 0;
    // Starts at 0, so line numbers count from 1 and the first run's firstLine must be at least 1.
    std::size_t previousLine = 0;
    for (const report::Run& run : content.runs) {
        require(run.firstLine > previousLine && run.firstLine <= lines,
                "runs start at increasing line numbers within the file");
        for (const report::TrialRecord& record : run.records) {
            require(record.line > run.firstLine && record.line <= lines,
                    "a run's records follow its header");
            require(record.num >= 0 && record.pair >= 0, "Num and Pair count from 0");
            require(record.order == 0 || record.order == 1, "Order is 0 or 1");
            require(record.response >= -1 && record.response <= 1, "Response is -1, 0 or 1");
            require(record.isSamePair() == (record.stim1 == record.stim2),
                    "same pairs have byte-equal names");
            // The reader's fields are rebuilt into the writer's Record; num and pair are narrowed
            // to 32 bits, so a value that does not fit shows up in the comparison below.
            const run::results::Record written{static_cast<std::int32_t>(record.num),
                                               static_cast<std::int32_t>(record.pair),
                                               record.order,
                                               record.stim1,
                                               record.stim2,
                                               record.response};
            // recordLine gives the line with its line end and withoutLineEnd removes it again, so
            // readRecord sees exactly what a file line holds.
            const auto reread =
                run::results::readRecord(run::results::withoutLineEnd(recordLine(written)));
            require(reread.record && *reread.record == written,
                    "a kept record reads back unchanged once written again");
            ++records;
        }
        previousLine = run.firstLine;
    }
    for (const report::LineProblem& problem : content.problems) {
        require(problem.line >= 1 && problem.line <= lines, "a problem names a line of the file");
        require(!problem.message.empty(), "a problem says what is wrong");
    }
    // Each line may be a header, a record or a problem, but only one of them; a total above lines
    // means some line was counted in two ways.
    require(records + content.problems.size() + headerLines <= lines, "no line is counted twice");
    return 0;
}
