// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// The figures the benchmarks print of a set of measurements.
namespace sonmira::bench {

// The smallest value with at least the share `q` (0 to 1) of the values at or below it:
// quantile(v, 1.0) is the largest; NaN for no values.
double quantile(std::vector<double> values, double q);

// The middle value, the upper one of the two for an even count; NaN for no values.
double median(std::vector<double> values);

// NaN for no values.
double mean(const std::vector<double>& values);

// The sample standard deviation (n - 1); NaN for fewer than two values.
double deviation(const std::vector<double>& values);

// Every value's absolute size, for the errors of either sign.
std::vector<double> magnitudes(const std::vector<double>& values);

} // namespace sonmira::bench
