// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunPreparation.h"

#include "setup/RecordSafeNames.h"

#include <optional>
#include <utility>
#include <vector>

namespace sonmira::run {

namespace {

// The subject is checked before any pair name, and of the unsafe pair names only the first is
// returned; nullopt means every name passed.
std::optional<setup::UnsafeName> firstUnsafeName(const setup::TestState& test) {
    if (std::optional<setup::UnsafeName> subject = setup::unsafeSubject(test.Subject))
        return subject;
    std::vector<setup::UnsafeName> pairs = setup::unsafePairNames(test.Pairs);
    if (pairs.empty())
        return std::nullopt;
    return std::move(pairs.front());
}

} // namespace

std::string refusalText(std::string_view reason) {
    return "Cannot start the test: " + std::string(reason);
}

Refusal Refusal::ofSetup(std::string_view reason) {
    return {Cause::Setup, refusalText(reason), nullptr};
}

// A stored opening error is rethrown before the cause is looked at, so a File refusal reaches the
// catcher as its own error type; ofSetup and the Output refusal carry nullptr here.
void Refusal::raise() const {
    if (fileError)
        std::rethrow_exception(fileError);
    if (cause == Cause::Output)
        throw media::OutputRefused(message);
    throw RunRefused(message);
}

std::variant<RunPlan, Refusal> prepareRun(const setup::TestState& test,
                                          media::OutputControl& output) {
    // Each check returns at once, so a later check never runs after an earlier one fails; names
    // come first, then the seed and order values, then the problems found at load, then the live
    // output.
    if (const std::optional<setup::UnsafeName> unsafe = firstUnsafeName(test))
        return Refusal::ofSetup(setup::unsafeNameText(*unsafe));
    RunPlan plan;
    try {
        // A bad seed or order value throws TrialOrderSettingError, and its message becomes the
        // reason after the common prefix.
        plan.drawing = setup::trialOrderSettings(test);
    } catch (const setup::TrialOrderSettingError& error) {
        return Refusal::ofSetup(error.what());
    }
    if (test.OutputProblem)
        return Refusal::ofSetup(*test.OutputProblem);
    if (test.SessionProblem)
        return Refusal::ofSetup(*test.SessionProblem);
    try {
        output.checkBeforeRun(test.Output);
    } catch (const media::OutputRefused& refused) {
        // The output's own message is kept without the "Cannot start the test:" prefix, and
        // Cause::Output makes raise throw it again as OutputRefused.
        return Refusal{Refusal::Cause::Output, refused.what(), nullptr};
    }
    return plan;
}

} // namespace sonmira::run
