// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"
#include "tools/report/RunSummary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::report {

// The results files of a study, in the order given.
struct StudyFile {
    std::string name;
    ResultsContent content;
};

// A run of the study, numbered from 1 across all its files.
struct StudyRun {
    std::size_t number = 0;
    const StudyFile* file = nullptr;
    const Run* run = nullptr;
};

std::vector<StudyRun> studyRuns(const std::vector<StudyFile>& files);

// Every trial of every run, as one run.
Run pooledRun(const std::vector<StudyRun>& runs);

// The number of pairs a repetition presents. The file does not record it: it is the highest
// pair index of the run plus one, too small only for a run stopped before the last pair came.
std::int64_t pairsPerRepetition(const Run& run);

// Repetition r holds the trials whose Num lies in [r * pairs, (r + 1) * pairs).
std::int64_t repetitionOf(const TrialRecord& record, std::int64_t pairs);

struct RepetitionSummary {
    std::int64_t repetition = 0;
    RunSummary summary;
};

// One summary per repetition that holds trials, in order, so that learning over a session
// shows.
std::vector<RepetitionSummary> summariseRepetitions(const Run& run);

} // namespace sonmira::report
