// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sonmira::report {

// Φ, the standard normal distribution function.
double normalCdf(double x);

// z = Φ⁻¹(p), accurate to about 1e-15 over the whole open interval. Throws
// std::domain_error unless 0 < p < 1.
double normalQuantile(double p);

} // namespace sonmira::report
