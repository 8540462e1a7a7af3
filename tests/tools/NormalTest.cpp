// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/Normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonmira::report {
namespace {

struct QuantileCase {
    double p;
    double z;
};

// Reference values from Wichura's AS 241, which is good to about 1e-16.
constexpr QuantileCase kQuantiles[] = {
    {0.5, 0.0},
    {0.975, 1.9599639845400536},
    {0.025, -1.9599639845400538},
    {0.8413447460685429, 1.0},
    {0.999, 3.090232306167813},
    {0.3, -0.5244005127080407},
    // Either side of the switch between the central and the tail approximation.
    {0.02425, -1.9729610513118845},
    {0.97575, 1.9729610513118847},
    {1e-10, -6.361340902404056},
    {1e-300, -37.0470962993612},
};

TEST(NormalQuantile, MatchesReferenceValues) {
    for (const QuantileCase& c : kQuantiles) {
        EXPECT_NEAR(normalQuantile(c.p), c.z, 1e-9 * std::max(1.0, std::abs(c.z))) << "p = " << c.p;
    }
}

TEST(NormalQuantile, InvertsTheDistributionFunction) {
    // Above about 5, Φ(x) rounds to the doubles next to 1 and no longer pins x to 1e-9.
    for (double x = -30.0; x <= 5.0; x += 0.125) {
        EXPECT_NEAR(normalQuantile(normalCdf(x)), x, 1e-9) << "x = " << x;
    }
}

TEST(NormalQuantile, RefusesProbabilitiesOutsideTheOpenInterval) {
    for (const double p : {0.0, 1.0, -0.25, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(normalQuantile(p), std::domain_error) << "p = " << p;
    }
}

TEST(NormalCdf, IsSymmetricAndHalfAtZero) {
    EXPECT_DOUBLE_EQ(normalCdf(0.0), 0.5);
    EXPECT_NEAR(normalCdf(1.959963984540054), 0.975, 1e-15);
    EXPECT_NEAR(normalCdf(-2.5) + normalCdf(2.5), 1.0, 1e-15);
}

} // namespace
} // namespace sonmira::report
