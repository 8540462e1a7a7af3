// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResponseTimes.h"
#include "tools/report/Study.h"
#include "tools/report/TimingMatch.h"

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::report {

// "72 sounds, 36 gaps exact to the frame, 0 late, 0 underruns"; "35 of 36 gaps" when not all.
std::string timingLine(const TimingCounts& counts);

// The section of the study report the timing logs add: median and quartiles of the response
// times per outcome for each logged run and pooled, a timing line per run and pooled, and the
// blocks without log rows and the log rows without a block.
void writeTimingSection(std::ostream& out, const std::vector<StudyRun>& runs,
                        const StudyTiming& timing);

} // namespace sonmira::report
