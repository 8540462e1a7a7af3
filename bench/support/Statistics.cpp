// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace sonmira::bench {

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // The rank is ceil(q * n), clamped to 1..n and made zero-based: for 10 values, q = 0.9 gives
    // the 9th smallest and q = 0 the smallest.
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    // nth_element puts the value of sorted position n / 2 there without a full sort: of 4 values,
    // the third smallest.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double mean(const std::vector<double>& values) {
    // No values divide 0 by 0, giving NaN.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double deviation(const std::vector<double>& values) {
    const double average = mean(values);
    double sum = 0;
    for (const double value : values)
        sum += (value - average) * (value - average);
    // With one value the divisor n - 1 is 0, and 0 / 0 gives NaN.
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

std::vector<double> magnitudes(const std::vector<double>& values) {
    std::vector<double> result;
    for (const double value : values)
        result.push_back(std::fabs(value));
    return result;
}

} // namespace sonmira::bench
