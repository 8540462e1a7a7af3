// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/RunSummary.h"

#include <algorithm>
#include <map>

namespace sonmira::report {
namespace {

// The caller guarantees answered > 0. Only an all-"same" or all-"different" count is replaced.
// Example: 0 of 10 gives raw 0 and used 0.5/11 ≈ 0.045; 10 of 10 gives 10.5/11 ≈ 0.955.
RateEstimate estimate(const AnswerCount& count) {
    const double raw = static_cast<double>(count.different) / count.answered;
    const bool extreme = count.different == 0 || count.different == count.answered;
    return {raw, extreme ? logLinearRate(count.different, count.answered) : raw, extreme};
}

// A complete run presents every pair once per repetition, so it ends on a whole repetition
// and every trial has an answer. A run stopped right after the last trial of a repetition
// cannot be told from a complete one with fewer repetitions.
std::string stoppedReason(const Run& run, int unanswered) {
    // Unanswered trials are reported in preference to an incomplete last repetition.
    if (unanswered > 0) {
        return std::to_string(unanswered) + (unanswered == 1 ? " trial" : " trials") +
               " without an answer";
    }
    if (run.records.empty()) {
        return {};
    }
    // The pair count comes from the highest pair index. Example: indexes 0 to 5 give 6 pairs, and
    // 20 records leave 20 % 6 = 2, reported as "2 of 6 pairs".
    const auto widest = std::max_element(
        run.records.begin(), run.records.end(),
        [](const TrialRecord& a, const TrialRecord& b) { return a.pair < b.pair; });
    const std::int64_t pairs = widest->pair + 1;
    const auto inLastRepetition = static_cast<std::int64_t>(run.records.size()) % pairs;
    if (inLastRepetition != 0) {
        return "last repetition has " + std::to_string(inLastRepetition) + " of " +
               std::to_string(pairs) + " pairs";
    }
    return {};
}

} // namespace

RunSummary summarise(const Run& run) {
    RunSummary summary;
    summary.trials = static_cast<int>(run.records.size());
    // Unanswered trials are counted and skipped. An answered response is 0 or 1, so adding it
    // counts the "different" answers.
    for (const TrialRecord& record : run.records) {
        if (record.response < 0) {
            ++summary.unanswered;
            continue;
        }
        AnswerCount& count = record.isSamePair() ? summary.samePairs : summary.differentPairs;
        ++count.answered;
        count.different += record.response;
    }
    summary.answered = summary.trials - summary.unanswered;
    summary.stoppedReason = stoppedReason(run, summary.unanswered);

    const AnswerCount& hits = summary.differentPairs;
    const AnswerCount& falseAlarms = summary.samePairs;
    if (summary.answered > 0) {
        // Correct answers are "different" to differing pairs plus "same" to same pairs. Example: 8
        // of 10 differing pairs answered "different" and 3 of 10 same pairs answered "different"
        // give 8 + 7 = 15 of 20, so 75.0.
        const int correct = hits.different + (falseAlarms.answered - falseAlarms.different);
        summary.percentCorrect = 100.0 * correct / summary.answered;
    }
    if (hits.answered > 0) {
        summary.hitRate = static_cast<double>(hits.different) / hits.answered;
    }
    if (falseAlarms.answered > 0) {
        summary.falseAlarmRate = static_cast<double>(falseAlarms.different) / falseAlarms.answered;
    }
    // Both rates must exist. The `used` estimates stay strictly inside (0, 1), so neither d'
    // function throws here.
    if (hits.answered > 0 && falseAlarms.answered > 0) {
        Sensitivity sensitivity{estimate(hits), estimate(falseAlarms), {}, 0.0};
        const Rates rates{sensitivity.hit.used, sensitivity.falseAlarm.used};
        sensitivity.differencing = differencingDPrime(rates);
        sensitivity.independentObservation = independentObservationDPrime(rates);
        summary.sensitivity = sensitivity;
    }
    return summary;
}

std::vector<PairSummary> summarisePairs(const Run& run) {
    // The map keeps pairs in ascending index order. The first record of a pair fixes its names and
    // sameness; later records with that index are counted under them whatever their names.
    std::map<std::int64_t, PairSummary> byPair;
    for (const TrialRecord& record : run.records) {
        auto [entry, added] = byPair.try_emplace(record.pair);
        PairSummary& pair = entry->second;
        if (added) {
            pair = PairSummary{record.pair, record.stim1, record.stim2, record.isSamePair(), 0, {}};
        }
        ++pair.trials;
        if (record.response >= 0) {
            ++pair.answers.answered;
            pair.answers.different += record.response;
        }
    }
    std::vector<PairSummary> pairs;
    pairs.reserve(byPair.size());
    for (auto& [index, pair] : byPair) {
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

} // namespace sonmira::report
