// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SameDifferent.h"

#include "tools/report/Normal.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sonmira::report {
namespace {

// NaN fails both comparisons, so it is rejected as well.
void requireOpenUnitRates(Rates rates) {
    const auto inside = [](double rate) { return rate > 0.0 && rate < 1.0; };
    if (!inside(rates.hit) || !inside(rates.falseAlarm)) {
        throw std::domain_error("d' needs hit and false-alarm rates strictly between 0 and 1");
    }
}

// P("different") for a differing pair: the observation difference, normal with mean ±d' and
// variance 2, falls beyond ±k. At d' = 0 this equals F by the choice of k.
double differencingHitRate(double dPrime, double k) {
    return normalCdf((dPrime - k) / std::numbers::sqrt2) +
           normalCdf((-dPrime - k) / std::numbers::sqrt2);
}

} // namespace

DifferencingFit differencingDPrime(Rates rates) {
    requireOpenUnitRates(rates);
    // Solves F = 2Φ(-k/√2) for k. Example: F = 0.2 gives z(0.1) ≈ -1.2816, so k ≈ 1.812.
    const double k = -std::numbers::sqrt2 * normalQuantile(rates.falseAlarm / 2.0);
    if (rates.hit <= rates.falseAlarm) {
        return {0.0, k};
    }
    // H rises monotonically with d' from F at d' = 0 towards 1: widen the bracket until it
    // holds the root, then bisect to the last representable step.
    double low = 0.0;
    double high = 1.0;
    // H tends to 1 and the target is below 1, so doubling ends.
    while (differencingHitRate(high, k) < rates.hit) {
        low = high;
        high *= 2.0;
    }
    // Stops at a relative bracket width of 1e-14, or after 200 steps.
    for (int step = 0; step < 200 && high - low > 1e-14 * high; ++step) {
        const double middle = 0.5 * (low + high);
        (differencingHitRate(middle, k) < rates.hit ? low : high) = middle;
    }
    return {0.5 * (low + high), k};
}

double independentObservationDPrime(Rates rates) {
    requireOpenUnitRates(rates);
    const double p =
        normalCdf((normalQuantile(rates.hit) - normalQuantile(rates.falseAlarm)) / 2.0);
    // |2p - 1| lets the same formula give the magnitude below 1/2; the sign is applied after.
    const double magnitude = 2.0 * normalQuantile(0.5 + 0.5 * std::sqrt(std::abs(2.0 * p - 1.0)));
    return p < 0.5 ? -magnitude : magnitude;
}

double logLinearRate(int count, int total) {
    return (count + 0.5) / (total + 1.0);
}

} // namespace sonmira::report
