// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sonmira::report {

// P(T <= t) for Student's t distribution with `degreesOfFreedom` > 0 (need not be whole).
// Throws std::domain_error for degrees of freedom that are not positive.
double studentTCdf(double t, double degreesOfFreedom);

// The t with P(T <= t) = p, accurate to about 1e-10 relative for any degrees of freedom, so
// that an interval over any number of subjects needs no table. Throws std::domain_error unless
// 0 < p < 1 and the degrees of freedom are positive.
double studentTQuantile(double p, double degreesOfFreedom);

} // namespace sonmira::report
