#pragma once

#include "tools/report/ResultsReader.h"

#include <ostream>
#include <string>

namespace sonmira::report {

// The report for people: per run the counts, how it ended, H, F, percent correct and both
// d' figures, and with `withPairs` a table of the pairs.
void writeTextReport(std::ostream& out, const std::string& fileName, const ResultsContent& content,
                     bool withPairs);

// The same figures as tab-separated tables with a header row each: one row per run, then,
// with `withPairs`, after an empty line one row per pair of each run.
void writeTsvReport(std::ostream& out, const ResultsContent& content, bool withPairs);

} // namespace sonmira::report
