// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace sonmira::report {

// More than a study's files ever hold; beyond it the input is refused rather than read into
// memory without end (/dev/zero, a runaway pipe).
inline constexpr std::uint64_t kInputLimit = std::uint64_t{2} << 30;

// Every byte of the file at `path`, read once, so that a pipe or FIFO (`<(cat f)`) is read
// whole. Throws ResultsFileError naming the file when it is not a regular file, pipe or FIFO,
// cannot be read, or holds more than `limit` bytes.
std::string readInputFile(const std::string& path, std::uint64_t limit = kInputLimit);

} // namespace sonmira::report
