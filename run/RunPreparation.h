// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace sonmira::run {

// Why a run cannot start as it is set up: what was found and what to do, in the words START
// TEST shows. Nothing was drawn or played, and the results file was not written.
struct Refusal {
    // Output: the output is not as the run needs it (media::OutputRefused); File: the timing
    // log or the results file cannot be opened; Setup: anything else the run was given (a name,
    // a seed or order value, a section of the parameter file, a file the run reads).
    enum class Cause { Setup, Output, File };
    Cause cause;
    std::string message;
    // For File: the opening error itself (TimingLogOpenError or ResultsOpenError).
    std::exception_ptr fileError = nullptr;

    // A refusal of the setup for `reason`: "Cannot start the test: REASON".
    static Refusal ofSetup(std::string_view reason);
    // A file of the run that cannot be opened, refused with the error's own message.
    template <typename OpenError> static Refusal ofFile(const OpenError& error) {
        return {Cause::File, error.what(), std::make_exception_ptr(error)};
    }
    // Throws the refusal as the error it stands for: RunRefused for Setup,
    // media::OutputRefused for Output, the opening error for File.
    [[noreturn]] void raise() const;
};

// The words of a refusal for `reason`, whoever refuses: "Cannot start the test: REASON".
std::string refusalText(std::string_view reason);

// A refusal of the setup, thrown by those that throw it (Refusal::raise).
class RunRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
