// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sonmira::faults {

struct ExperimentPlan {
    std::vector<std::pair<std::string, std::string>> pairs; // sound names as the file lists them
    int isi = 100;
    int feedback = 1;
    int repeats = 1;
    int rate = 48000;
    std::map<std::string, std::vector<std::int16_t>> sounds; // mono 16-bit samples by name
};

// Writes an experiment as a researcher lays one out: FOLDER/experiment/test.ini with its
// sounds beside it, and FOLDER/Images with the demo's tick and cross, which the program finds
// at "../Images" from the experiment folder. Returns the parameter file's path. Throws
// std::runtime_error naming the file it cannot write.
std::string writeExperiment(const std::string& folder, const ExperimentPlan& plan);

// What a results file holds, split at CR LF.
struct ResultsContent {
    bool endsWithLineEnd = true; // false when the last line has no CR LF: a record cut short
    std::vector<std::string> headerLines;
    std::vector<std::vector<std::string>> records; // TAB-separated fields of each other line
    std::size_t bareLineFeeds = 0;                 // LF without CR before it
};

ResultsContent readResults(const std::string& path);

} // namespace sonmira::faults
