// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialLoop.h"

#include "errors/QuotedFileName.h"
#include "run/FileDigest.h"
#include "run/ResultsFile.h"
#include "run/RunOrder.h"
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

struct TrialLoop::OpenRun {
    setup::TrialOrderSettings drawing;
    std::string instructions{};
    timing::RunFacts facts{};
    std::optional<TimingLog> log{};
    std::optional<ResultsFile> results{};
};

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
    if (const std::optional<Refusal> refusal = runUnlessRefused())
        refusal->raise();
}

std::optional<Refusal> TrialLoop::runUnlessRefused() {
    m_answer.StopRequested = false;
    const std::variant<RunPlan, Refusal> prepared = prepareRun(m_test, m_output);
    if (const Refusal* refusal = std::get_if<Refusal>(&prepared))
        return *refusal;
    // However the run ends: what the check muted for it is unmuted.
    const RunEnd runEnd(m_output);
    OpenRun run{std::get<RunPlan>(prepared).drawing};
    if (std::optional<Refusal> refusal = open(run))
        return refusal;
    start(run);
    runTest(run);
    return std::nullopt;
}

std::optional<Refusal> TrialLoop::open(OpenRun& run) {
    std::variant<std::string, Refusal> instructions = readInstructions();
    if (const Refusal* refusal = std::get_if<Refusal>(&instructions))
        return *refusal;
    run.instructions = std::move(std::get<std::string>(instructions));
    if (!m_test.LogFileName.empty()) {
        std::variant<timing::RunFacts, Refusal> facts = logFacts();
        if (const Refusal* refusal = std::get_if<Refusal>(&facts))
            return *refusal;
        run.facts = std::move(std::get<timing::RunFacts>(facts));
        try {
            run.log.emplace(m_test.LogFileName);
        } catch (const TimingLogOpenError& error) {
            return Refusal::ofFile(error);
        }
    }
    try {
        run.results.emplace(m_test.ResultsFileName);
    } catch (const ResultsOpenError& error) {
        return Refusal::ofFile(error);
    }
    return std::nullopt;
}

void TrialLoop::start(OpenRun& run) {
    m_seed = startRun(run.drawing.seed, m_test.Subject, m_random, clockSeed());
    run.facts.seed = m_seed;
    // A table drawn and thrown away: every later draw of the run follows it, and without it
    // the trial orders would differ from those of the data already collected with the
    // program, which sites compare theirs with.
    RandomiseList(m_test.Pairs, m_random);
    run.results->writeHeader(m_test.Subject);
    showInstructions(run.instructions);
    runPractice(run.drawing.order, run);
}

void TrialLoop::runTest(OpenRun& run) {
    // Records are numbered on across the repetitions.
    std::int64_t num = 0;
    std::optional<std::chrono::steady_clock::duration> breakBefore;
    std::optional<std::string> changed;
    TrialEnd last;
    forEachTrial(
        m_test.Pairs, m_test.Repeats, m_random, run.drawing.order,
        [&](const Plist& trial, std::int32_t order, std::int32_t rep) {
            // In the break, never inside a pair: a changed output ends the run the way
            // a STOP in the break does, so nothing is heard at a level the experiment
            // did not set.
            changed.reset();
            if (!m_answer.StopRequested) {
                changed = m_output.changedSinceRun();
                m_answer.StopRequested = changed.has_value();
            }
            last = runTrial({trial, order, num, rep, breakBefore}, {false, m_test.Feedback}, run);
            if (last.stopped)
                return false;
            breakBefore = breakAfter(num);
            ++num;
            return true;
        });
    finish(run, num, changed, last);
}

// After the run, however the trials ended: a run the output's change ended says so once every
// record is on disk; one that went to its end shows the end text.
void TrialLoop::finish(OpenRun& run, std::int64_t lastNum,
                       const std::optional<std::string>& changed, const TrialEnd& last) {
    run.results->close();
    if (run.log)
        run.log->close();
    if (changed)
        throw OutputChanged("The test was ended before trial " + std::to_string(lastNum) + ": " +
                            *changed +
                            " That trial is recorded with -1; nothing was played with the output "
                            "changed.");
    if (last.changedWhilePlaying)
        throw OutputChanged("Trial " + std::to_string(lastNum) +
                            " was not heard as set up: " + *last.changedWhilePlaying +
                            " The output changed while its sounds played, so it is recorded with "
                            "-1 and the test was ended.");
    showEndText();
}

void TrialLoop::forEachTrial(
    const std::vector<setup::Pdata>& pairs, std::int32_t repeats, RandomSource& random,
    setup::TrialOrder order,
    const std::function<bool(const Plist&, std::int32_t order, std::int32_t rep)>& trial) {
    std::vector<Plist> trials;
    for (std::int32_t rep = 0; rep < repeats; ++rep) {
        trials = drawRepetition(pairs, random, order, rep > 0 ? lastPair(trials) : std::nullopt);
        for (const Plist& one : trials) {
            const std::int32_t bit = orderBit(random);
            m_answer.Response = -1;
            m_answer.ResponseMoment.reset();
            if (!trial(one, bit, rep + 1))
                return;
        }
        if (m_answer.StopRequested)
            return;
    }
}

TrialLoop::TrialEnd TrialLoop::runTrial(const TrialPlace& place, const Block& block, OpenRun& run) {
    const Plist& trial = place.trial;
    const std::string& first = place.order == 0 ? trial.Stim1 : trial.Stim2;
    const std::string& second = place.order == 0 ? trial.Stim2 : trial.Stim1;
    // After a STOP in the break the trial is still drawn and recorded, so that the records and
    // the draws after it are those of a run that was not stopped, but the subject hears
    // nothing of a run that is over.
    TrialEnd end;
    std::optional<media::PairTiming> heard;
    if (!m_answer.StopRequested) {
        if (!block.practice && m_test.Session.Progress)
            m_window.showProgress("Trial " + std::to_string(place.num + 1) + " of " +
                                  std::to_string(trialCount()));
        heard = m_player.playPair(first, media::pauseForIsi(m_test.Isi), second);
        setup::sayPlayback(*heard, first, second, media::pauseForIsi(m_test.Isi));
        if (!block.practice)
            end.changedWhilePlaying = m_output.changedWhilePlaying();
    }

    m_window.handlePendingInput();
    if (end.changedWhilePlaying)
        dropAnswer(heard);
    while (m_answer.Response == -1 && !m_answer.StopRequested)
        m_window.waitForInput();

    const auto num = static_cast<std::int32_t>(place.num);
    if (!block.practice)
        run.results->writeRecord(num, trial.Index, place.order, trial.Stim1, trial.Stim2,
                                 m_answer.Response);
    // After the record, so that a log that fails never costs a record.
    if (run.log)
        run.log->writeRow(timing::rowLine(
            end.changedWhilePlaying ? factsAfterChange(run.facts) : run.facts,
            {num, place.rep, trial.Index, place.order, first, second, heard, m_answer.Response,
             m_answer.ResponseMoment, place.breakBefore, block.practice, m_output.othersPlayed()}));
    // A trial ended by STOP shows nothing: the box would show the previous trial's picture as
    // if it were this one's feedback.
    const char* picture = feedbackPicture(trial, m_answer.Response);
    if (block.feedback == 1 && picture != nullptr) {
        m_window.showImage();
        m_window.loadImage(picture);
    }
    m_window.handlePendingInput();
    end.stopped = m_answer.StopRequested;
    if (end.stopped)
        return end;
    m_pause.Delay(kBreakAfterTrialMs);
    m_window.hideImage();
    m_window.handlePendingInput();
    return end;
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

std::variant<timing::RunFacts, Refusal> TrialLoop::logFacts() const {
    const std::optional<media::OutputFacts> output = m_output.facts();
    const std::vector<setup::UnsafeName> unsafe = setup::unsafeLoggedNames(
        {m_test.ParamFileName, m_test.ResultsFileName, loggedDevice(output, m_test.Output)});
    if (!unsafe.empty())
        return Refusal::ofSetup(setup::unsafeNameText(unsafe.front()));
    if (const auto clash =
            setup::logFileClash(m_test.LogFileName, m_test.ResultsFileName, m_test.ParamFileName))
        return Refusal::ofSetup(*clash);
    try {
        return runFacts(m_test, m_start.value_or(RunStart::now()), output);
    } catch (const DigestError& error) {
        return Refusal::ofSetup("the parameter file " +
                                errors::quotedFileName(m_test.ParamFileName) +
                                " cannot be read for the timing log: " + error.what());
    }
}

} // namespace sonmira::run
