// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::report {

// One trial line of a results file.
struct TrialRecord {
    std::size_t line = 0; // 1-based line number in the file
    std::int64_t num = 0;
    std::int64_t pair = 0;
    int order = 0;
    std::string stim1;
    std::string stim2;
    int response = 0; // -1 no answer, 0 "same", 1 "different"

    // The rule the feedback uses: a pair is "same" when its two names are byte-equal.
    bool isSamePair() const { return stim1 == stim2; }
};

// One run: the block that starts at a header and holds the records up to the next header.
struct Run {
    std::size_t firstLine = 0;
    std::string subject;
    std::vector<TrialRecord> records;
};

// A line that could not be read as a header or a record; it is left out and reading goes on.
struct LineProblem {
    std::size_t line = 0;
    std::string message;
};

struct ResultsContent {
    std::vector<Run> runs;
    std::vector<LineProblem> problems;
};

class ResultsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the text of a results file: any number of runs, lines ending in CR LF or LF.
ResultsContent parseResults(std::string_view text);

// Reads the results file at `path`. Throws ResultsFileError naming the file and the reason
// when it cannot be read.
ResultsContent readResultsFile(const std::string& path);

} // namespace sonmira::report
