// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/Normal.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace sonmira::report {
namespace {

// Acklam's rational approximation of the lower half of the normal quantile, relative error
// below 1.2e-9; one Halley step on Φ then brings it to machine precision.
double acklamLowerHalf(double p) {
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    constexpr double tailStart = 0.02425;

    if (p < tailStart) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

double halleyStep(double x, double p) {
    const double error = normalCdf(x) - p;
    const double u = error * std::sqrt(2.0 * std::numbers::pi) * std::exp(0.5 * x * x);
    return x - u / (1.0 + 0.5 * x * u);
}

} // namespace

double normalCdf(double x) {
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

double normalQuantile(double p) {
    if (!(p > 0.0 && p < 1.0)) {
        throw std::domain_error("normal quantile of " + std::to_string(p) +
                                ": the probability must lie strictly between 0 and 1");
    }
    // Work in the lower tail, where Φ is computed to full relative precision; 1 - p is exact
    // for p above one half.
    if (p > 0.5) {
        return -normalQuantile(1.0 - p);
    }
    return halleyStep(acklamLowerHalf(p), p);
}

} // namespace sonmira::report
