// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira::check {

// The refusal START TEST would make for the subject name the setup window starts with, found
// by the program's own step before a run (run::prepareRun) on the output as surveyed: an
// error, in the program's words. A refusal for a name, a seed or order value or an unreadable
// output section is one the check's own findings already give; it is added only when they
// do not. Then the output is checked by that step's output part too, so that an output the
// program would refuse is named whatever else is wrong.
// `outputProblem` is the parameter file's output section's, as the program loads it.
std::vector<Finding> runRefusalFindings(const ExperimentCheck& check,
                                        const std::optional<std::string>& outputProblem,
                                        const std::vector<Finding>& found);

} // namespace sonmira::check
