// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <ostream>

namespace sonmira::check {

// The check as plain aligned text within `width` characters a line: the test parameters, one
// line per pair with what each of its two files is (one line per sound when the pair's line
// would be wider), the pairs' stimulus cues and the level spread over all sounds, the
// findings, and the expected length of a run.
void writeCheckReport(std::ostream& out, const ExperimentCheck& check, std::size_t width);

// One row per pair for other programs: tab-separated, a header row, both sounds' figures
// (length, rate, channels, peak, RMS, loudness, DC offset, abrupt onset and offset) and the
// pair's level and length differences; empty cells where a figure does not exist.
void writeCheckTsv(std::ostream& out, const ExperimentCheck& check);

// Seconds as "m:ss.s", or "h:mm:ss" from an hour on.
std::string clockTime(double seconds);

} // namespace sonmira::check
