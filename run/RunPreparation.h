// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <string>
#include <variant>

namespace sonmira::run {

// Why a run cannot start as it is set up: what was found and what to do, in the words START
// TEST shows ("Cannot start the test: ..."). Nothing was opened, drawn or played.
struct Refusal {
    // Output: the output is not as the run needs it (media::OutputRefused); Setup: a name,
    // a seed or order value, or the parameter file's output section.
    enum class Cause { Setup, Output };
    Cause cause;
    std::string message;
};

// What a run that may start goes by.
struct RunPlan {
    setup::TrialOrderSettings drawing;
};

// Every check START TEST makes before it opens a file, in this order: a subject or pair name
// the results file cannot hold, the seed and order values, an output section that could not
// be read, and the output itself (OutputControl::checkBeforeRun, which also aims the player at
// it). The first that fails is the refusal. sonmira-check runs the same step, so that the two
// cannot disagree. Blocks for the output's round trips; throws nothing of its own.
std::variant<RunPlan, Refusal> prepareRun(const setup::TestState& test,
                                          media::OutputControl& output);

} // namespace sonmira::run
