// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SameDifferent.h"
#include "tools/report/Normal.h"

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

namespace sonmira::report {
namespace {

// One pair of rates with the expected d' under each observer model.
struct DPrimeCase {
    double hit;
    double falseAlarm;
    double differencing;
    double independentObservation;
};

// Worked figures for the same-different task, to three decimals.
constexpr DPrimeCase kFigures[] = {
    {0.642, 0.30, 1.951, 1.633}, {0.75, 0.30, 2.406, 1.955}, {0.70, 0.20, 2.550, 2.120},
    {0.80, 0.20, 3.001, 2.425},  {0.90, 0.10, 4.139, 3.237},
};

TEST(SameDifferent, GivesTheWorkedFigures) {
    for (const DPrimeCase& c : kFigures) {
        const Rates rates{c.hit, c.falseAlarm};
        // A tolerance of 5e-4 accepts any value that rounds to the listed three decimals.
        EXPECT_NEAR(differencingDPrime(rates).dPrime, c.differencing, 5e-4)
            << "H " << c.hit << ", F " << c.falseAlarm;
        EXPECT_NEAR(independentObservationDPrime(rates), c.independentObservation, 5e-4)
            << "H " << c.hit << ", F " << c.falseAlarm;
    }
}

// The rates the differencing observer with sensitivity `dPrime` and criterion `k` gives:
// F = 2Φ(-k/√2), H = Φ((d' - k)/√2) + Φ((-d' - k)/√2).
Rates differencingRates(double dPrime, double k) {
    const double root2 = std::numbers::sqrt2;
    return {normalCdf((dPrime - k) / root2) + normalCdf((-dPrime - k) / root2),
            2.0 * normalCdf(-k / root2)};
}

TEST(SameDifferent, DifferencingSolverRecoversDPrimeAndCriterion) {
    for (const double k : {0.5, 1.0, 1.5, 2.0, 3.0}) {
        // A step of 0.25 is exact in binary, so the loop reaches 4.0.
        for (double dPrime = 0.5; dPrime <= 4.0; dPrime += 0.25) {
            const DifferencingFit fit = differencingDPrime(differencingRates(dPrime, k));
            EXPECT_NEAR(fit.dPrime, dPrime, 1e-6) << "d' " << dPrime << ", k " << k;
            // k follows from F alone, since F = 2Φ(-k/√2) gives k = -√2 Φ⁻¹(F/2). That is why it
            // is held tighter than d', which has to be solved for.
            EXPECT_NEAR(fit.k, k, 1e-9) << "d' " << dPrime << ", k " << k;
        }
    }
}

TEST(SameDifferent, DifferencingGivesZeroWhenHitsDoNotExceedFalseAlarms) {
    // The result is clamped at 0 instead of going negative, unlike the independent-observation
    // model below.
    EXPECT_EQ(differencingDPrime({0.3, 0.3}).dPrime, 0.0);
    EXPECT_EQ(differencingDPrime({0.2, 0.4}).dPrime, 0.0);
}

TEST(SameDifferent, IndependentObservationIsNegativeBelowChance) {
    // Swapping H and F negates the result exactly.
    EXPECT_NEAR(independentObservationDPrime({0.30, 0.75}),
                -independentObservationDPrime({0.75, 0.30}), 1e-12);
    EXPECT_LT(independentObservationDPrime({0.30, 0.75}), 0.0);
    EXPECT_EQ(independentObservationDPrime({0.4, 0.4}), 0.0);
}

TEST(SameDifferent, RefusesRatesOfZeroOrOne) {
    // Uncorrected rates of 0 or 1 throw, so callers must first pass counts through logLinearRate.
    for (const Rates rates : {Rates{1.0, 0.3}, Rates{0.7, 0.0}, Rates{0.0, 0.2}}) {
        EXPECT_THROW(differencingDPrime(rates), std::domain_error);
        EXPECT_THROW(independentObservationDPrime(rates), std::domain_error);
    }
}

TEST(SameDifferent, LogLinearRateStaysInsideTheUnitInterval) {
    // The rate is (count + 0.5) / (n + 1): 0 of 20 gives 0.5 / 21, and 0 of 1 gives 0.25.
    EXPECT_DOUBLE_EQ(logLinearRate(0, 20), 0.5 / 21.0);
    EXPECT_DOUBLE_EQ(logLinearRate(20, 20), 20.5 / 21.0);
    EXPECT_DOUBLE_EQ(logLinearRate(0, 1), 0.25);
}

} // namespace
} // namespace sonmira::report
