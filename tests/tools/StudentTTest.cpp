// SPDX-License-Identifier: GPL-3.0-or-later
// The expected quantiles were computed apart, with mpmath at 30 digits (root of the regularised
// incomplete beta function); the closed forms for 1, 2 and 4 degrees of freedom check them.
#include "tools/report/StudentT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sonmira::report {
namespace {

struct QuantileCase {
    const char* name;
    double p;
    // The case names count subjects, so the degrees of freedom are one fewer: two subjects gives
    // 1.
    double degreesOfFreedom;
    double t;
};

const QuantileCase kQuantiles[] = {
    {"two subjects", 0.975, 1, 12.706204736174693},
    {"three subjects", 0.975, 2, 4.3026527297494618},
    {"four subjects", 0.975, 3, 3.1824463052837084},
    {"five subjects", 0.975, 4, 2.7764451051977935},
    {"ten subjects", 0.975, 9, 2.262157162798205},
    {"thirteen subjects", 0.975, 12, 2.1788128296672284},
    {"thirty subjects", 0.975, 29, 2.0452296421327039},
    {"a hundred subjects", 0.975, 99, 1.9842169515864171},
    {"large df near the normal 1.959964", 0.975, 100000, 1.9599877075346093},
    {"99 % interval", 0.995, 5, 4.0321429835552272},
    {"near the centre", 0.6, 7, 0.26316686135202275},
    {"lower tail is the negated upper", 0.025, 12, -2.1788128296672284},
    {"far tail", 1e-10, 3, -2225.7692846830932},
    {"fractional df", 0.975, 0.5, 164.55767348048824},
};

TEST(StudentT, QuantilesMatchValuesComputedApart) {
    for (const QuantileCase& c : kQuantiles) {
        // The tolerance is relative to |t|, so the far tail near -2226 is held to about 2e-7.
        EXPECT_NEAR(studentTQuantile(c.p, c.degreesOfFreedom), c.t, 1e-10 * std::abs(c.t))
            << c.name;
        // The reverse check scales its tolerance by the smaller tail, so p = 1e-10 must be matched
        // to about 1e-19.
        EXPECT_NEAR(studentTCdf(c.t, c.degreesOfFreedom), c.p, 1e-9 * std::min(c.p, 1 - c.p))
            << c.name;
    }
}

TEST(StudentT, QuantilesMatchTheClosedForms) {
    for (const double p : {0.01, 0.2, 0.5, 0.9, 0.975, 0.999}) {
        // With 1 degree of freedom, t is the Cauchy quantile tan(π(p - ½)).
        const double cauchy = std::tan(std::numbers::pi * (p - 0.5));
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p));
        const double alpha = 4 * p * (1 - p);
        // The 4-degree form takes its sign from p - 0.5. At p = 0.5, α = 1 and acos(1) = 0, so t =
        // 2√(1 - 1) = 0.
        const double four = std::copysign(
            2 * std::sqrt(std::cos(std::acos(std::sqrt(alpha)) / 3) / std::sqrt(alpha) - 1),
            p - 0.5);
        // Adding 1 to |t| keeps the tolerance from vanishing at p = 0.5, where t is 0.
        EXPECT_NEAR(studentTQuantile(p, 1), cauchy, 1e-10 * (1 + std::abs(cauchy))) << p;
        EXPECT_NEAR(studentTQuantile(p, 2), two, 1e-10 * (1 + std::abs(two))) << p;
        EXPECT_NEAR(studentTQuantile(p, 4), four, 1e-10 * (1 + std::abs(four))) << p;
    }
}

TEST(StudentT, RefusesWhatHasNoQuantile) {
    // p must lie strictly between 0 and 1, and the degrees of freedom must be above 0.
    EXPECT_THROW(studentTQuantile(0.0, 3), std::domain_error);
    EXPECT_THROW(studentTQuantile(1.0, 3), std::domain_error);
    EXPECT_THROW(studentTQuantile(0.975, 0), std::domain_error);
    EXPECT_THROW(studentTCdf(1.0, -1), std::domain_error);
}

} // namespace
} // namespace sonmira::report
