// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialLoop.h"

#include "media/QuotedFileName.h"
#include "run/FileDigest.h"
#include "run/ResultsFile.h"
#include "run/RunOrder.h"
#include "run/RunPreparation.h"
#include "run/TimingLog.h"
#include "run/TimingLogFacts.h"
#include "setup/PlaybackText.h"
#include "setup/RecordSafeNames.h"
#include "setup/TimingLogNames.h"

#include <optional>
#include <utility>
#include <variant>

namespace sonmira::run {

namespace {

class RunEnd {
public:
    explicit RunEnd(media::OutputControl& output) : m_output(output) {}
    ~RunEnd() { m_output.endRun(); }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

private:
    media::OutputControl& m_output;
};

} // namespace

TrialLoop::TrialLoop(const setup::TestState& test, media::Player& player, media::Pause& pause,
                     media::OutputControl& output, RandomSource& random, AnswerState& answer,
                     TrialWindow& window)
    : m_test(test), m_player(player), m_pause(pause), m_output(output), m_random(random),
      m_answer(answer), m_window(window) {}

const char* feedbackPicture(const Plist& trial, std::int32_t response) {
    if (response == -1)
        return nullptr;
    const bool same = trial.Stim1 == trial.Stim2;
    return same == (response == 0) ? setup::kTickPicture : setup::kCrossPicture;
}

void TrialLoop::run() {
    m_answer.StopRequested = false;
    const std::variant<RunPlan, Refusal> prepared = prepareRun(m_test, m_output);
    if (const Refusal* refusal = std::get_if<Refusal>(&prepared)) {
        if (refusal->cause == Refusal::Cause::Output)
            throw media::OutputRefused(refusal->message);
        throw RunRefused(refusal->message);
    }
    const setup::TrialOrderSettings drawing = std::get<RunPlan>(prepared).drawing;
    // However the run ends: what the check muted for it is unmuted.
    const RunEnd runEnd(m_output);
    const std::string instructions = readInstructions();
    std::optional<TimingLog> log;
    timing::RunFacts facts;
    if (!m_test.LogFileName.empty()) {
        facts = logFacts();
        log.emplace(m_test.LogFileName);
    }
    ResultsFile results(m_test.ResultsFileName);
    m_seed = startRun(drawing.seed, m_test.Subject, m_random, clockSeed());
    facts.seed = m_seed;
    // A table drawn and thrown away: every later draw of the run follows it, and without it
    // the trial orders would differ from those of the data already collected with the
    // program, which sites compare theirs with.
    RandomiseList(m_test.Pairs, m_random);
    results.writeHeader(m_test.Subject);
    showInstructions(instructions);
    runPractice(drawing, log ? &*log : nullptr, facts);

    // Records are numbered on across the repetitions.
    std::int64_t num = 0;
    std::vector<Plist> trials;
    std::optional<std::chrono::steady_clock::duration> breakBefore;
    for (std::int32_t rep = 0; rep < m_test.Repeats; ++rep) {
        trials = drawRepetition(m_test.Pairs, m_random, drawing.order,
                                rep > 0 ? lastPair(trials) : std::nullopt);
        for (const Plist& trial : trials) {
            const std::int32_t order = orderBit(m_random);
            m_answer.Response = -1;
            m_answer.ResponseMoment.reset();
            // In the break, never inside a pair: a changed output ends the run the way a STOP
            // in the break does, so nothing is heard at a level the experiment did not set.
            std::optional<std::string> changed;
            if (!m_answer.StopRequested) {
                changed = m_output.changedSinceRun();
                m_answer.StopRequested = changed.has_value();
            }
            // After a STOP in the break the trial is still drawn and recorded, so that the
            // records and the draws after it are those of a run that was not stopped, but the
            // subject hears nothing of a run that is over.
            std::optional<media::PairTiming> heard;
            std::optional<std::string> changedWhilePlaying;
            if (!m_answer.StopRequested) {
                heard = playTrial(trial, order, num);
                changedWhilePlaying = m_output.changedWhilePlaying();
            }

            m_window.handlePendingInput();
            if (changedWhilePlaying)
                dropAnswer(heard);
            while (m_answer.Response == -1 && !m_answer.StopRequested)
                m_window.waitForInput();

            results.writeRecord(static_cast<std::int32_t>(num), trial.Index, order, trial.Stim1,
                                trial.Stim2, m_answer.Response);
            // After the record, so that a log that fails never costs a record.
            if (log)
                log->writeRow(timing::rowLine(changedWhilePlaying ? factsAfterChange(facts) : facts,
                                              {static_cast<std::int32_t>(num), rep + 1, trial.Index,
                                               order, order == 0 ? trial.Stim1 : trial.Stim2,
                                               order == 0 ? trial.Stim2 : trial.Stim1, heard,
                                               m_answer.Response, m_answer.ResponseMoment,
                                               breakBefore, false, m_output.othersPlayed()}));
            ++num;
            // A trial ended by STOP shows nothing: the box would show the previous trial's
            // picture as if it were this one's feedback.
            const char* picture = feedbackPicture(trial, m_answer.Response);
            if (m_test.Feedback == 1 && picture != nullptr) {
                m_window.showImage();
                m_window.loadImage(picture);
            }
            m_window.handlePendingInput();
            if (m_answer.StopRequested) {
                results.close();
                if (log)
                    log->close();
                if (changed)
                    throw OutputChanged("The test was ended before trial " +
                                        std::to_string(num - 1) + ": " + *changed +
                                        " That trial is recorded with -1; nothing was played "
                                        "with the output changed.");
                if (changedWhilePlaying)
                    throw OutputChanged("Trial " + std::to_string(num - 1) +
                                        " was not heard as set up: " + *changedWhilePlaying +
                                        " The output changed while its sounds played, so it is "
                                        "recorded with -1 and the test was ended.");
                return;
            }
            m_pause.Delay(kBreakAfterTrialMs);
            m_window.hideImage();
            m_window.handlePendingInput();
            breakBefore = breakAfter(num - 1);
        }
        if (m_answer.StopRequested)
            break;
    }
    results.close();
    if (log)
        log->close();
    showEndText();
}

// Whatever was clicked during sounds heard elsewhere or otherwise is no answer to the trial,
// and the run ends with it.
void TrialLoop::dropAnswer(std::optional<media::PairTiming>& heard) {
    m_answer.Response = -1;
    m_answer.ResponseMoment.reset();
    m_answer.StopRequested = true;
    heard.reset();
}

// The row of a trial not heard as set up names the output as it is found now, not the one
// the run checked; empty when that cannot be told.
timing::RunFacts TrialLoop::factsAfterChange(const timing::RunFacts& facts) {
    timing::RunFacts changed = facts;
    const std::optional<media::OutputFacts> now = m_output.facts();
    changed.device = now ? now->device : std::string();
    changed.volumePercent = now ? now->volumePercent : std::nullopt;
    return changed;
}

timing::RunFacts TrialLoop::logFacts() const {
    const std::optional<media::OutputFacts> output = m_output.facts();
    const std::vector<setup::UnsafeName> unsafe = setup::unsafeLoggedNames(
        {m_test.ParamFileName, m_test.ResultsFileName, loggedDevice(output, m_test.Output)});
    if (!unsafe.empty())
        throw RunRefused("Cannot start the test: " + setup::unsafeNameText(unsafe.front()));
    if (const auto clash =
            setup::logFileClash(m_test.LogFileName, m_test.ResultsFileName, m_test.ParamFileName))
        throw RunRefused("Cannot start the test: " + *clash);
    try {
        return runFacts(m_test, m_start.value_or(RunStart::now()), output);
    } catch (const DigestError& error) {
        throw RunRefused("Cannot start the test: the parameter file " +
                         media::quotedFileName(m_test.ParamFileName) +
                         " cannot be read for the timing log: " + error.what());
    }
}

media::PairTiming TrialLoop::playTrial(const Plist& trial, std::int32_t order, std::int64_t num) {
    if (m_test.Session.Progress)
        m_window.showProgress("Trial " + std::to_string(num + 1) + " of " +
                              std::to_string(trialCount()));
    const std::string& first = order == 0 ? trial.Stim1 : trial.Stim2;
    const std::string& second = order == 0 ? trial.Stim2 : trial.Stim1;
    const media::PairTiming heard =
        m_player.playPair(first, media::pauseForIsi(m_test.Isi), second);
    setup::sayPlayback(heard, first, second, media::pauseForIsi(m_test.Isi));
    return heard;
}

} // namespace sonmira::run
