// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/ProfileFile.h"
#include "setup/TestState.h"
#include "tools/check/ExperimentCheck.h"

#include <vector>

namespace sonmira::check {

// A seed or order value the program cannot read (START TEST refuses the run), and either key
// under a section where the program does not look for it.
std::vector<Finding> trialOrderFindings(const setup::ProfileFile& profile,
                                        const setup::TestParameters& params);

} // namespace sonmira::check
