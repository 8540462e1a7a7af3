// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"
#include "tools/report/SameDifferent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::report {

// Answers of one kind of pair: how many were answered and how many of them "different".
struct AnswerCount {
    int answered = 0;
    int different = 0;
};

struct RateEstimate {
    double raw = 0.0;
    double used = 0.0; // after the log-linear correction when raw is 0 or 1
    bool corrected = false;
};

struct Sensitivity {
    RateEstimate hit;
    RateEstimate falseAlarm;
    DifferencingFit differencing;
    double independentObservation = 0.0;
};

struct RunSummary {
    int trials = 0;
    int answered = 0;
    int unanswered = 0;
    // Empty for a run that looks complete; otherwise why it looks stopped early.
    std::string stoppedReason;
    AnswerCount differentPairs; // the two names differ
    AnswerCount samePairs;      // the two names are byte-equal
    std::optional<double> percentCorrect;
    std::optional<double> hitRate;
    std::optional<double> falseAlarmRate;
    // Needs answers to both kinds of pair.
    std::optional<Sensitivity> sensitivity;
};

// The answers to one pair of a run, in pair order.
struct PairSummary {
    std::int64_t pair = 0;
    std::string stim1;
    std::string stim2;
    bool same = false;
    int trials = 0;
    AnswerCount answers;
};

RunSummary summarise(const Run& run);
std::vector<PairSummary> summarisePairs(const Run& run);

} // namespace sonmira::report
