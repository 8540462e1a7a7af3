// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <vector>

namespace sonmira::check {

// With a timing log, what makes START TEST refuse the run (errors): the log is the parameter
// file, or the parameter file's path or the output's name holds a character that would break
// the log's rows.
std::vector<Finding> logFindings(const ExperimentCheck& check);

} // namespace sonmira::check
