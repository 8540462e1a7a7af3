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

// The parameter file `bytes` with `values` in its output section, every other byte as it was:
// a key already there gets its value replaced after its "=", a missing key is added at the
// end of the section, a missing section at the end of the file, each with the line end the
// file uses (CR LF, LF or CR). 8-bit, UTF-8 and UTF-16 files (with a byte-order mark) stay
// in their encoding. Throws std::runtime_error when the result would not read back as
// `values` (a value the reader cannot hold as written).
std::string withOutputKeys(const std::string& bytes, const OutputKeyValues& values);

// Replaces the file at `path` by `bytes` through a temporary file in its folder renamed
// over it, so that a crash leaves the old file or the new one, never half of either; the
// file's permission bits are kept. Throws std::runtime_error naming the file and the reason.
void replaceFile(const std::string& path, const std::string& bytes);

} // namespace sonmira::calibrate
