// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::report {

// sonmira-report [--pairs] [--tsv] [--plot FILE.svg|.png|.pdf] [--trials FILE.csv] [--seed N]
// [--resamples N] RESULTS... Prints the report on `out` and problems on `err`. RESULTS are results
// files and timing logs, a log known by its header line. Returns the exit status: 0 when every
// line was read, 1 when some lines were left out as malformed (the report covers the rest), 2
// when a file cannot be read, the plot or the trial table cannot be written, or the arguments
// are wrong.
int runReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace sonmira::report
