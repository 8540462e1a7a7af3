// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/ProfileFile.h"
#include "setup/TestState.h"
#include "tools/check/ExperimentCheck.h"

#include <string>
#include <vector>

namespace sonmira::check {

// A seed or order value the program cannot read (START TEST refuses the run), order=nodoublets
// where no order can keep it, and either key under a section where the program does not look
// for it.
std::vector<Finding> trialOrderFindings(const setup::ProfileFile& profile,
                                        const setup::TestParameters& params);

// order=nodoublets with fewer than two pairs: every repetition opens with the pair the one
// before ended on, whatever the order.
std::string noDoubletsUnkeptText(const setup::TestParameters& params);

} // namespace sonmira::check
