// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunPreparation.h"

#include "setup/RecordSafeNames.h"

#include <optional>
#include <utility>
#include <vector>

namespace sonmira::run {

namespace {

constexpr const char* kCannotStart = "Cannot start the test: ";

std::optional<setup::UnsafeName> firstUnsafeName(const setup::TestState& test) {
    if (std::optional<setup::UnsafeName> subject = setup::unsafeSubject(test.Subject))
        return subject;
    std::vector<setup::UnsafeName> pairs = setup::unsafePairNames(test.Pairs);
    if (pairs.empty())
        return std::nullopt;
    return std::move(pairs.front());
}

Refusal setupRefusal(const std::string& reason) {
    return {Refusal::Cause::Setup, kCannotStart + reason};
}

} // namespace

std::variant<RunPlan, Refusal> prepareRun(const setup::TestState& test,
                                          media::OutputControl& output) {
    if (const std::optional<setup::UnsafeName> unsafe = firstUnsafeName(test))
        return setupRefusal(setup::unsafeNameText(*unsafe));
    RunPlan plan;
    try {
        plan.drawing = setup::trialOrderSettings(test);
    } catch (const setup::TrialOrderSettingError& error) {
        return setupRefusal(error.what());
    }
    if (test.OutputProblem)
        return setupRefusal(*test.OutputProblem);
    if (test.SessionProblem)
        return setupRefusal(*test.SessionProblem);
    try {
        output.checkBeforeRun(test.Output);
    } catch (const media::OutputRefused& refused) {
        return Refusal{Refusal::Cause::Output, refused.what()};
    }
    return plan;
}

} // namespace sonmira::run
