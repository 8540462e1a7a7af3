// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

namespace sonmira::verify {

// Interleaved samples in the output's own units (integers as integers, floats as floats),
// held as doubles: every value of the three sample formats compared is exact in a double.
struct Signal {
    int channels = 1;
    std::vector<double> samples;

    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

} // namespace sonmira::verify
