// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/StudentT.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonmira::report {
namespace {

// The continued fraction of the incomplete beta function, evaluated by the modified Lentz
// method; it converges quickly for x < (a + 1)/(a + b + 2).
double betaContinuedFraction(double a, double b, double x) {
    // `tiny` stands in for a zero divisor in Lentz's recurrences. Convergence is judged on the
    // product of the c and d updates.
    constexpr double tiny = 1e-300;
    constexpr double epsilon = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::abs(d) < tiny ? tiny : d);
    double result = d;
    // Each pass applies the even term d_2m and then the odd term d_2m+1.
    for (int m = 1; m <= 10000; ++m) {
        const double step = m;
        const double even = step * (b - step) * x / ((a + 2.0 * step - 1.0) * (a + 2.0 * step));
        const double odd =
            -(a + step) * (a + b + step) * x / ((a + 2.0 * step) * (a + 2.0 * step + 1.0));
        for (const double coefficient : {even, odd}) {
            d = 1.0 + coefficient * d;
            d = 1.0 / (std::abs(d) < tiny ? tiny : d);
            c = 1.0 + coefficient / c;
            c = std::abs(c) < tiny ? tiny : c;
            result *= c * d;
            // Convergence is tested only after the odd term, so the result always ends on a whole
            // pair of terms.
            if (coefficient == odd && std::abs(c * d - 1.0) < epsilon) {
                return result;
            }
        }
    }
    // After 10000 passes the last approximation is returned as it stands.
    return result;
}

// I_x(a, b), the regularised incomplete beta function.
double regularisedBeta(double a, double b, double x) {
    if (x <= 0.0) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    // The front factor x^a (1 - x)^b / B(a, b) is built in logs via lgamma, which avoids overflow.
    // log1p keeps precision when x is small.
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    // Uses the fraction on the side where it converges quickly. The other side comes from the
    // symmetry I_x(a, b) = 1 - I_{1-x}(b, a).
    if (x < (a + 1.0) / (a + b + 2.0)) {
        return std::exp(logFront) * betaContinuedFraction(a, b, x) / a;
    }
    return 1.0 - std::exp(logFront) * betaContinuedFraction(b, a, 1.0 - x) / b;
}

void requirePositive(double degreesOfFreedom) {
    if (!(degreesOfFreedom > 0.0)) {
        throw std::domain_error("Student's t needs positive degrees of freedom");
    }
}

} // namespace

double studentTCdf(double t, double degreesOfFreedom) {
    requirePositive(degreesOfFreedom);
    // With x = ν/(ν + t²), I_x(ν/2, 1/2) is P(|T| > |t|), and half of it is one tail. Example: t =
    // 0 gives x = 1, a tail of 0.5 and a result of 0.5.
    const double x = degreesOfFreedom / (degreesOfFreedom + t * t);
    const double tail = 0.5 * regularisedBeta(0.5 * degreesOfFreedom, 0.5, x);
    return t < 0.0 ? tail : 1.0 - tail;
}

double studentTQuantile(double p, double degreesOfFreedom) {
    requirePositive(degreesOfFreedom);
    if (!(p > 0.0 && p < 1.0)) {
        throw std::domain_error("a quantile needs a probability strictly between 0 and 1");
    }
    // The distribution is symmetric about 0.
    if (p == 0.5) {
        return 0.0;
    }
    // Work on the upper tail, where the distribution function is evaluated from the small
    // tail probability without cancellation.
    const double upper = p > 0.5 ? 1.0 - p : p;
    const auto tailAbove = [&](double t) {
        return 0.5 * regularisedBeta(0.5 * degreesOfFreedom, 0.5,
                                     degreesOfFreedom / (degreesOfFreedom + t * t));
    };
    double low = 0.0;
    double high = 1.0;
    // Doubles while the tail above `high` still exceeds the target. The cap stops doubling short
    // of overflow.
    while (tailAbove(high) > upper && high < std::numeric_limits<double>::max() / 4) {
        low = high;
        high *= 2.0;
    }
    // Bisects to a relative width of 1e-15, or for at most 400 steps.
    for (int step = 0; step < 400 && high - low > 1e-15 * high; ++step) {
        const double middle = 0.5 * (low + high);
        (tailAbove(middle) > upper ? low : high) = middle;
    }
    const double t = 0.5 * (low + high);
    // Example: p = 0.975 searched for the upper tail 0.025 and returns +t; p = 0.025 gives -t.
    return p > 0.5 ? t : -t;
}

} // namespace sonmira::report
