// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"
#include "tools/check/ExperimentCheck.h"

#include <vector>

namespace sonmira::check {

// What the parameter file's keys mean for a run beyond what the program says: refused or
// missing pair counts, keys under the wrong section, pair keys the program never reads,
// values that are not numbers, empty names, names the results file cannot hold, and settings
// that make a run odd.
std::vector<Finding> parameterFindings(const setup::ProfileFile& profile,
                                       const setup::LoadResult& load);

} // namespace sonmira::check
