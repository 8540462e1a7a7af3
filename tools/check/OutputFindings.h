// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <ostream>
#include <vector>

namespace sonmira::check {

// What the output means for the experiment beyond whether a run may start (see
// runRefusalFindings): sounds the server will resample or remix to the output's rate and
// channels (a warning each kind), and with level= every sound above kLoudLevelDbSpl (a
// warning).
std::vector<Finding> outputFindings(const ExperimentCheck& check);

// The output's lines of the report: name and description, rate, sample format, channels,
// volume and mute; with level= each sound's level in dB SPL.
void writeOutput(std::ostream& out, const ExperimentCheck& check);

} // namespace sonmira::check
