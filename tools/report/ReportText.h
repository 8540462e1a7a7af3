// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace sonmira::report {

// The report for people: per run the counts, how it ended, H, F, percent correct and both
// d' figures, and with `withPairs` a table of the pairs. Runs are numbered from `firstRun`, so
// that a file of a study keeps the numbers of the study's run table.
void writeTextReport(std::ostream& out, const std::string& fileName, const ResultsContent& content,
                     bool withPairs, std::size_t firstRun = 1);

// The same figures as tab-separated tables with a header row each: one row per run, then,
// with `withPairs`, after an empty line one row per pair of each run.
void writeTsvReport(std::ostream& out, const ResultsContent& content, bool withPairs);

// The parts of the tab-separated tables, for tables over several files: the header rows, and
// the row of a run (without its line end) or the rows of its pairs, `number` counting from 1.
std::string_view tsvRunHeader();
std::string tsvRunColumns(std::size_t number, const Run& run);
std::string_view tsvPairHeader();
std::string tsvPairRows(std::size_t number, const Run& run);

} // namespace sonmira::report
