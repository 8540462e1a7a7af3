// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/RunRefusalFindings.h"

#include "media/server/OutputChecks.h"
#include "run/RunPreparation.h"
#include "setup/ParameterFile.h"

#include <algorithm>
#include <variant>

namespace sonmira::check {

namespace {

// The program's output check on the server as the survey read it: the volume the server
// keeps for the program's stream stands for the stream, which this tool does not open.
class SurveyedOutput : public media::OutputControl {
public:
    // Keeps a reference to the survey, which must outlive this object.
    explicit SurveyedOutput(const OutputSurvey& survey) : m_survey(survey) {}

    // choose does nothing, and changedSinceRun and facts give nothing: only checkBeforeRun
    // answers, from the surveyed state.
    void choose(const media::OutputSettings&) override {}
    void checkBeforeRun(const media::OutputSettings& settings) override {
        // When no server answered, a null state is passed, and runProblem judges the output
        // without one.
        const media::server::ServerState* state = m_survey.state ? &*m_survey.state : nullptr;
        if (const std::optional<std::string> problem = media::server::runProblem(settings, state))
            throw media::OutputRefused(run::refusalText(*problem));
    }
    std::optional<std::string> changedSinceRun() override { return std::nullopt; }
    std::optional<media::OutputFacts> facts() override { return std::nullopt; }

private:
    const OutputSurvey& m_survey;
};

// Turns the refusal thrown by checkBeforeRun into its text, and gives nothing when the check
// returns normally.
std::optional<std::string> outputRefusal(SurveyedOutput& output,
                                         const media::OutputSettings& settings) {
    try {
        output.checkBeforeRun(settings);
    } catch (const media::OutputRefused& refused) {
        return std::string(refused.what());
    }
    return std::nullopt;
}

} // namespace

std::vector<Finding> runRefusalFindings(const ExperimentCheck& check,
                                        const std::optional<std::string>& outputProblem,
                                        const std::vector<Finding>& found) {
    // Builds the program's test state from the checked parameters and the file's output section as
    // loaded, then lets prepareRun decide as START TEST would.
    setup::TestState test;
    test.ParamFileName = check.parameterFile;
    setup::takeParameters(test, check.params, {check.output.settings, outputProblem});
    SurveyedOutput output(check.output);
    const std::variant<run::RunPlan, run::Refusal> prepared = run::prepareRun(test, output);
    const run::Refusal* refusal = std::get_if<run::Refusal>(&prepared);
    if (refusal == nullptr)
        return {};
    // An output refusal is the whole answer: no other finding is added, whatever errors were found
    // before.
    if (refusal->cause == run::Refusal::Cause::Output)
        return {{Severity::Error, refusal->message}};
    std::vector<Finding> findings;
    // If an error is already among the findings, the refusal is left out as one those findings
    // already give.
    const bool told = std::any_of(found.begin(), found.end(), [](const Finding& finding) {
        return finding.severity == Severity::Error;
    });
    if (!told)
        findings.push_back({Severity::Error, refusal->message});
    // The refusal found here was not the output's, so when the output section loaded, the output
    // is checked on its own and an output refusal is added as well.
    if (!outputProblem)
        if (const std::optional<std::string> problem = outputRefusal(output, test.Output))
            findings.push_back({Severity::Error, *problem});
    return findings;
}

} // namespace sonmira::check
