// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialLoop.h"

#include "run/ResultsFile.h"
#include "run/RunOrder.h"
#include "run/TimingLog.h"
#include "run/TimingLogFacts.h"
#include "setup/RecordSafeNames.h"

#include <optional>
#include <utility>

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
    refuseUnsafeNames();
    const setup::TrialOrderSettings drawing = readTrialOrder();
    if (m_test.OutputProblem)
        throw RunRefused("Cannot start the test: " + *m_test.OutputProblem);
    m_output.checkBeforeRun(m_test.Output);
    // However the run ends: what the check muted for it is unmuted.
    const RunEnd runEnd(m_output);
    std::optional<TimingLog> log;
    timing::RunFacts facts;
    if (!m_test.LogFileName.empty()) {
        facts = runFacts(m_test, m_start.value_or(RunStart::now()), m_output.facts());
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

    // Records are numbered on across the repetitions.
    std::int64_t num = 0;
    std::vector<Plist> trials;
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
            if (!m_answer.StopRequested)
                heard = playTrial(trial, order);

            m_window.handlePendingInput();
            while (m_answer.Response == -1 && !m_answer.StopRequested)
                m_window.waitForInput();

            results.writeRecord(static_cast<std::int32_t>(num), trial.Index, order, trial.Stim1,
                                trial.Stim2, m_answer.Response);
            // After the record, so that a log that fails never costs a record.
            if (log)
                log->writeRow(timing::rowLine(
                    facts,
                    {static_cast<std::int32_t>(num), rep + 1, trial.Index, order,
                     order == 0 ? trial.Stim1 : trial.Stim2, order == 0 ? trial.Stim2 : trial.Stim1,
                     heard, m_answer.Response, m_answer.ResponseMoment, m_output.othersPlayed()}));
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
                return;
            }
            m_pause.Delay(kBreakAfterTrialMs);
            m_window.hideImage();
            m_window.handlePendingInput();
        }
        if (m_answer.StopRequested)
            break;
    }
    results.close();
    if (log)
        log->close();
}

void TrialLoop::refuseUnsafeNames() const {
    std::optional<setup::UnsafeName> unsafe = setup::unsafeSubject(m_test.Subject);
    if (!unsafe) {
        std::vector<setup::UnsafeName> pairs = setup::unsafePairNames(m_test.Pairs);
        if (!pairs.empty())
            unsafe = std::move(pairs.front());
    }
    if (unsafe)
        throw RunRefused("Cannot start the test: " + setup::unsafeNameText(*unsafe));
}

setup::TrialOrderSettings TrialLoop::readTrialOrder() const {
    try {
        return setup::trialOrderSettings(m_test);
    } catch (const setup::TrialOrderSettingError& error) {
        throw RunRefused(std::string("Cannot start the test: ") + error.what());
    }
}

media::PairTiming TrialLoop::playTrial(const Plist& trial, std::int32_t order) {
    return m_player.playPair(order == 0 ? trial.Stim1 : trial.Stim2, media::pauseForIsi(m_test.Isi),
                             order == 0 ? trial.Stim2 : trial.Stim1);
}

} // namespace sonmira::run
