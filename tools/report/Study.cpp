// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/Study.h"

#include <algorithm>
#include <map>

namespace sonmira::report {

// Runs are numbered from 1 across files in file order. Each StudyRun points into `files`, which
// must outlive it and stay unchanged.
std::vector<StudyRun> studyRuns(const std::vector<StudyFile>& files) {
    std::vector<StudyRun> runs;
    for (const StudyFile& file : files) {
        for (const Run& run : file.content.runs) {
            runs.push_back({runs.size() + 1, &file, &run});
        }
    }
    return runs;
}

// The pooled run has firstLine 0 and no subject. Records are appended in run order.
Run pooledRun(const std::vector<StudyRun>& runs) {
    Run pooled;
    for (const StudyRun& run : runs) {
        pooled.records.insert(pooled.records.end(), run.run->records.begin(),
                              run.run->records.end());
    }
    return pooled;
}

// An empty run gives -1 + 1 = 0 pairs.
std::int64_t pairsPerRepetition(const Run& run) {
    std::int64_t highest = -1;
    for (const TrialRecord& record : run.records) {
        highest = std::max(highest, record.pair);
    }
    return highest + 1;
}

// Zero pairs (an empty run) puts everything in repetition 0. Example: 6 pairs and Num 13 give
// repetition 2.
std::int64_t repetitionOf(const TrialRecord& record, std::int64_t pairs) {
    return pairs > 0 ? record.num / pairs : 0;
}

std::vector<RepetitionSummary> summariseRepetitions(const Run& run) {
    const std::int64_t pairs = pairsPerRepetition(run);
    // The map yields repetitions in ascending order. Each is summarised as a run of its own, so
    // every repetition gets its own rates and d'.
    std::map<std::int64_t, Run> byRepetition;
    for (const TrialRecord& record : run.records) {
        byRepetition[repetitionOf(record, pairs)].records.push_back(record);
    }
    std::vector<RepetitionSummary> repetitions;
    for (const auto& [repetition, trials] : byRepetition) {
        repetitions.push_back({repetition, summarise(trials)});
    }
    return repetitions;
}

} // namespace sonmira::report
