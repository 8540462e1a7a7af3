// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sonmira::bench {

// Memory the process holds, from /proc/self/status, in bytes.
std::int64_t residentBytes();
std::int64_t peakResidentBytes();

// Gives freed heap back to the system and starts a new peak from the present use, so that
// the next peak shows what one operation needed. Returns false where the kernel does not let
// the peak be reset (then peaks span the whole run).
bool startNewPeak();

} // namespace sonmira::bench
