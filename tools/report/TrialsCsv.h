// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/Study.h"
#include "tools/report/TimingMatch.h"

#include <ostream>
#include <string>
#include <string_view>

namespace sonmira::report {

// Every trial of every run as one row of a CSV table with a header row (file, run, subject,
// num, repetition, pair, order, stim1, stim2, response, same_pair, correct), the tidy form R's
// read.csv and pandas' read_csv take as it is. Runs are numbered as in the run table,
// repetitions from 1; correct is empty for a trial without an answer. With `timing`, the timing
// log's columns follow (those the table lacks, as the log wrote them), empty for a trial
// without a log row.
void writeTrialsCsv(std::ostream& out, const std::vector<StudyFile>& files,
                    const StudyTiming* timing = nullptr);

// Writes the table to `path`. Throws ResultsFileError naming the file when it cannot be written.
void saveTrialsCsv(const std::string& path, const std::vector<StudyFile>& files,
                   const StudyTiming* timing = nullptr);

// A CSV field by RFC 4180: in double quotes, its quotes doubled, when it holds a comma, a
// quote or a line break; as it is otherwise.
std::string csvField(std::string_view text);

} // namespace sonmira::report
