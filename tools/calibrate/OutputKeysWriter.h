// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::calibrate {

// The three keys a calibration writes into the output section, as their text.
struct OutputKeyValues {
    std::string device;
    std::string volume; // omitted when empty (an output whose volume cannot be read)
    std::string level;
};

// The parameter file `bytes` with `values` in its output section, written through
// setup::ProfileEditor: every other byte stays as it was. Throws setup::ProfileEditError.
std::string withOutputKeys(const std::string& bytes, const OutputKeyValues& values);

} // namespace sonmira::calibrate
