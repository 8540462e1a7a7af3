// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"
#include "tools/report/Subjects.h"
#include "tools/report/TimingLog.h"
#include "tools/report/TimingMatch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sonmira::report {

// The four outcomes of an answered trial, "different" being the answer that detects: a hit is
// "different" to a pair whose names differ, a false alarm "different" to a same pair, as for H
// and F.
enum class TrialOutcome { Hit, Miss, FalseAlarm, CorrectRejection };
inline constexpr std::size_t kTrialOutcomeCount = 4;

// Nothing for a trial without an answer.
std::optional<TrialOutcome> outcomeOf(const TrialRecord& record);
bool isCorrect(TrialOutcome outcome);

// The p-quantile of `values` by Hyndman and Fan's type 7 (R's quantile() default): the sorted
// values' element at h = (n - 1) p, interpolated linearly between its neighbours. Nothing for
// no values.
std::optional<double> quantileType7(std::vector<double> values, double p);

// Median and quartiles of the response times of one outcome.
struct TimeSpread {
    std::size_t n = 0;
    std::optional<double> median;
    std::optional<double> lowerQuartile;
    std::optional<double> upperQuartile;

    std::optional<double> interquartileRange() const {
        return median ? std::optional(*upperQuartile - *lowerQuartile) : std::nullopt;
    }
};

TimeSpread timeSpread(const std::vector<double>& values);

// A trial of the results file with its log row.
struct TimedTrial {
    const TrialRecord* record = nullptr;
    const LogRow* row = nullptr;
};

// The trials of `run` that have a log row.
std::vector<TimedTrial> timedTrials(const Run& run, const RunTiming& timing);
// The trials of all the subject's runs that have a log row; `timing` matched from `runs`.
std::vector<TimedTrial> timedTrials(const StudySubject& subject, const std::vector<StudyRun>& runs,
                                    const StudyTiming& timing);

// rt_offset_ms (from the moment after the second sound's last frame to the click) per outcome,
// in the order of TrialOutcome.
std::array<TimeSpread, kTrialOutcomeCount> responseTimes(const std::vector<TimedTrial>& trials);

// The median rt_offset_ms of the correct answers.
std::optional<double> correctMedian(const std::vector<TimedTrial>& trials);

// What the log says of the sounds' timing.
struct TimingCounts {
    std::size_t sounds = 0;
    std::size_t gaps = 0;
    std::size_t exactGaps = 0; // gap_frames == isi_frames
    std::size_t late = 0;      // trials with a sound later than placed
    std::int64_t underruns = 0;
};

TimingCounts timingCounts(const std::vector<TimedTrial>& trials);

} // namespace sonmira::report
