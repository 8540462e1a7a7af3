// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ResponseTimes.h"

#include <algorithm>
#include <cmath>

namespace sonmira::report {

// A negative response is an unanswered trial, so it gets no outcome and drops out of every
// response-time figure. The reader only admits -1, 0 or 1. The pair's sameness decides the signal
// side, and response 1 is the "different" answer.
std::optional<TrialOutcome> outcomeOf(const TrialRecord& record) {
    if (record.response < 0) {
        return std::nullopt;
    }
    // Response 0 counts as "same". With a same pair that is a correct rejection; with a pair whose
    // names differ it is a miss.
    const bool saidDifferent = record.response == 1;
    if (record.isSamePair()) {
        return saidDifferent ? TrialOutcome::FalseAlarm : TrialOutcome::CorrectRejection;
    }
    return saidDifferent ? TrialOutcome::Hit : TrialOutcome::Miss;
}

bool isCorrect(TrialOutcome outcome) {
    return outcome == TrialOutcome::Hit || outcome == TrialOutcome::CorrectRejection;
}

// `values` is taken by value, so sorting it leaves the caller's vector in its order. Example: {4,
// 1, 3, 2} with p = 0.25 sorts to {1, 2, 3, 4}, h = 3 × 0.25 = 0.75, index 0, result 1 + 0.75 × (2
// - 1) = 1.75.
std::optional<double> quantileType7(std::vector<double> values, double p) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const double h = static_cast<double>(values.size() - 1) * p;
    const double below = std::floor(h);
    const auto index = static_cast<std::size_t>(below);
    // When h falls on the last index (p = 1) or past it, there is no upper neighbour, so the
    // largest value is returned. A single value gives h = 0 and also lands here.
    if (index + 1 >= values.size()) {
        return values.back();
    }
    return values[index] + (h - below) * (values[index + 1] - values[index]);
}

// All three quantiles are empty together exactly when `values` is, so a present median implies
// present quartiles. interquartileRange relies on that.
TimeSpread timeSpread(const std::vector<double>& values) {
    return {values.size(), quantileType7(values, 0.5), quantileType7(values, 0.25),
            quantileType7(values, 0.75)};
}

// Records and log rows are matched by position. Record i pairs with row i, a row that tests false
// skips its trial, and records past the shorter list are dropped. The result points into `run` and
// `timing`, so both must outlive it.
std::vector<TimedTrial> timedTrials(const Run& run, const RunTiming& timing) {
    std::vector<TimedTrial> trials;
    for (std::size_t i = 0; i < run.records.size() && i < timing.rows.size(); ++i) {
        if (timing.rows[i]) {
            trials.push_back({&run.records[i], timing.rows[i]});
        }
    }
    return trials;
}

std::vector<TimedTrial> timedTrials(const StudySubject& subject, const std::vector<StudyRun>& runs,
                                    const StudyTiming& timing) {
    std::vector<TimedTrial> trials;
    // runNumbers are 1-based study run numbers, hence `number - 1`. `runs` and `timing.runs` must
    // be in the same order.
    for (const std::size_t number : subject.runNumbers) {
        const std::vector<TimedTrial> run =
            timedTrials(*runs[number - 1].run, timing.runs[number - 1]);
        trials.insert(trials.end(), run.begin(), run.end());
    }
    return trials;
}

std::array<TimeSpread, kTrialOutcomeCount> responseTimes(const std::vector<TimedTrial>& trials) {
    // One bucket per outcome, indexed by the enum's value, so the spreads come out in TrialOutcome
    // order. Trials without an answer or without rtOffsetMs are left out, and an empty bucket
    // gives n 0 with empty quantiles.
    std::array<std::vector<double>, kTrialOutcomeCount> times;
    for (const TimedTrial& trial : trials) {
        const auto outcome = outcomeOf(*trial.record);
        if (outcome && trial.row->rtOffsetMs) {
            times[static_cast<std::size_t>(*outcome)].push_back(*trial.row->rtOffsetMs);
        }
    }
    std::array<TimeSpread, kTrialOutcomeCount> spreads;
    for (std::size_t i = 0; i < kTrialOutcomeCount; ++i) {
        spreads[i] = timeSpread(times[i]);
    }
    return spreads;
}

// Only hits and correct rejections with a logged offset count. With none, the median is empty.
std::optional<double> correctMedian(const std::vector<TimedTrial>& trials) {
    std::vector<double> times;
    for (const TimedTrial& trial : trials) {
        const auto outcome = outcomeOf(*trial.record);
        if (outcome && isCorrect(*outcome) && trial.row->rtOffsetMs) {
            times.push_back(*trial.row->rtOffsetMs);
        }
    }
    return quantileType7(times, 0.5);
}

TimingCounts timingCounts(const std::vector<TimedTrial>& trials) {
    TimingCounts counts;
    for (const TimedTrial& trial : trials) {
        // Nothing of a trial recorded without being played was heard, or can be counted.
        if (!trial.row->played) {
            continue;
        }
        // Each played trial presents two sounds with one gap between them. `late` counts trials,
        // while underruns are summed as logged.
        counts.sounds += 2;
        ++counts.gaps;
        counts.exactGaps += trial.row->gapFrames == trial.row->isiFrames ? 1 : 0;
        counts.late += trial.row->late ? 1 : 0;
        counts.underruns += trial.row->underruns;
    }
    return counts;
}

} // namespace sonmira::report
