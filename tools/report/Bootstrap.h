// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/RunSummary.h"

#include <cstdint>
#include <optional>

namespace sonmira::report {

struct BootstrapSettings {
    std::uint64_t seed = 1;
    int resamples = 2000;
};

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

struct DPrimeIntervals {
    Interval differencing;
    Interval independentObservation;
};

// A 95 % percentile interval for both d' figures of the answers counted in `different` (pairs
// whose names differ) and `same`. Each resample draws as many trials as were answered, with
// replacement, from each kind of pair apart, so every resample has both kinds; its rates get the
// same log-linear correction as the estimate. `stream` tells apart the runs of one report, so
// that a run's interval depends only on the seed, its number and its own trials. Nothing when
// either kind has no answer.
std::optional<DPrimeIntervals> bootstrapDPrime(const AnswerCount& different,
                                               const AnswerCount& same,
                                               const BootstrapSettings& settings,
                                               std::uint64_t stream);

} // namespace sonmira::report
