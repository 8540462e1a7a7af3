// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/Bootstrap.h"

#include "tools/report/SameDifferent.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace sonmira::report {
namespace {

// The engine's output is fixed by the standard; the standard's distributions are not, so the
// draw of an index is done here to give the same interval everywhere.
std::uint64_t indexBelow(std::mt19937_64& engine, std::uint64_t count) {
    const std::uint64_t limit = std::mt19937_64::max() - std::mt19937_64::max() % count;
    for (;;) {
        const std::uint64_t value = engine();
        if (value < limit) {
            return value % count;
        }
    }
}

// A resample of the answers to one kind of pair: as many draws as answers, each a "different"
// answer when it lands among the count.different trials that were.
AnswerCount resample(std::mt19937_64& engine, const AnswerCount& count) {
    AnswerCount drawn{count.answered, 0};
    for (int i = 0; i < count.answered; ++i) {
        if (indexBelow(engine, static_cast<std::uint64_t>(count.answered)) <
            static_cast<std::uint64_t>(count.different)) {
            ++drawn.different;
        }
    }
    return drawn;
}

double correctedRate(const AnswerCount& count) {
    const bool extreme = count.different == 0 || count.different == count.answered;
    return extreme ? logLinearRate(count.different, count.answered)
                   : static_cast<double>(count.different) / count.answered;
}

// The quantile by linear interpolation between order statistics (R's default, type 7).
double quantile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] +
           (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

Interval percentileInterval(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return {quantile(values, 0.025), quantile(values, 0.975)};
}

} // namespace

std::optional<DPrimeIntervals> bootstrapDPrime(const AnswerCount& different,
                                               const AnswerCount& same,
                                               const BootstrapSettings& settings,
                                               std::uint64_t stream) {
    if (different.answered == 0 || same.answered == 0 || settings.resamples < 1) {
        return std::nullopt;
    }
    std::seed_seq seeds{
        static_cast<std::uint32_t>(settings.seed), static_cast<std::uint32_t>(settings.seed >> 32),
        static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(stream >> 32)};
    std::mt19937_64 engine(seeds);
    std::vector<double> differencing;
    std::vector<double> independent;
    differencing.reserve(static_cast<std::size_t>(settings.resamples));
    independent.reserve(static_cast<std::size_t>(settings.resamples));
    for (int i = 0; i < settings.resamples; ++i) {
        const AnswerCount hits = resample(engine, different);
        const AnswerCount falseAlarms = resample(engine, same);
        const Rates rates{correctedRate(hits), correctedRate(falseAlarms)};
        differencing.push_back(differencingDPrime(rates).dPrime);
        independent.push_back(independentObservationDPrime(rates));
    }
    return DPrimeIntervals{percentileInterval(differencing), percentileInterval(independent)};
}

} // namespace sonmira::report
