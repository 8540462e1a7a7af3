#pragma once

#include "tools/check/ExperimentCheck.h"

#include <ostream>

namespace sonmira::check {

// The check as plain aligned text: the test parameters, one line per pair with what each of
// its two files is, the findings, and the expected length of a run.
void writeCheckReport(std::ostream& out, const ExperimentCheck& check);

// Seconds as "m:ss.s", or "h:mm:ss" from an hour on.
std::string clockTime(double seconds);

} // namespace sonmira::check
