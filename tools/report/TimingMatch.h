// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/Study.h"
#include "tools/report/TimingLog.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sonmira::report {

// The timing logs given to the report, in the order given.
struct TimingLogFile {
    std::string name;
    TimingLog content;
};

// The log rows of one run of the study, one per trial record (null where the log has none).
// The rows live in the TimingLogFiles they were matched from.
struct RunTiming {
    std::vector<const LogRow*> rows;
    std::string logName; // empty when no log run matched the block

    bool timed() const { return !logName.empty(); }
};

// The rows of one run of the program in a log that no results block takes.
struct UnmatchedLogRun {
    std::string logName;
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
    std::size_t rows = 0;
    std::string runStart;
    std::string subject;
    std::string resultsFile;
};

struct StudyTiming {
    std::vector<RunTiming> runs; // one per run of the study, in run order
    std::vector<UnmatchedLogRun> unmatched;
};

// A log's rows belong to one run of the program when they share run_start, subject and
// results_file. Such a run matches a results block when its results_file names the block's
// file, the subjects are equal and every row agrees with the block's record of the same num on
// pair, order and response. results_file names a file given as `path` when it is `path` as
// typed, or when it leads to the same file, taken as it stands (from the working directory)
// or, when relative, from the log's folder. A block takes the matching log run with the most
// rows; each log run goes to one block at most.
StudyTiming matchTiming(const std::vector<StudyRun>& runs, const std::vector<TimingLogFile>& logs);

} // namespace sonmira::report
