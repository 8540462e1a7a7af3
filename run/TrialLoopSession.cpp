// SPDX-License-Identifier: GPL-3.0-or-later
// The phases a session adds around the trials of a run: instructions, a practice block,
// breaks and the end text.
#include "run/RunOrder.h"
#include "run/TimingLog.h"
#include "run/TrialLoop.h"
#include "setup/InstructionsFile.h"
#include "setup/PlaybackText.h"

namespace sonmira::run {

namespace {

// Captions of the single button shown with a text: "Continue" for the instructions and the breaks,
// "Close" for the end text.
constexpr const char* kContinue = "Continue";
constexpr const char* kClose = "Close";

// The practice's own source, started from the run's seed so that seed=N replays the practice
// as well, but never drawing from the test's source: the test's orders stay those of a run
// without practice.
RandomSource practiceSource(std::uint64_t runSeed) {
    // The XOR with a fixed constant gives the practice a starting state different from the test's.
    // It still depends only on the run's seed, so the same seed always draws the same practice.
    return RandomSource(stateOf(runSeed ^ 0x9E3779B97F4A7C15U));
}

} // namespace

// An empty Instructions key means there is no instructions phase: the text is empty and no file is
// read. A file that cannot be read becomes RunRefused, so the run is refused before anything is
// drawn or played.
std::string TrialLoop::readInstructions() const {
    if (m_test.Session.Instructions.empty())
        return {};
    try {
        return setup::readInstructions(m_test.Session.Instructions);
    } catch (const setup::InstructionsError& error) {
        throw RunRefused(std::string("Cannot start the test: ") + error.what());
    }
}

std::int64_t TrialLoop::trialCount() const {
    // Pairs times repetitions, with a negative Repeats counted as zero: 12 pairs with Repeats 4
    // give 48 trials, and with Repeats -1 they give 0.
    return static_cast<std::int64_t>(m_test.Pairs.size()) * std::max(m_test.Repeats, 0);
}

std::chrono::steady_clock::duration TrialLoop::waitOnText(const std::string& text,
                                                          const std::string& button) {
    // Both are cleared before the text appears, so a click left over from an earlier text cannot
    // end this one at once.
    m_answer.ContinueRequested = false;
    m_answer.ContinueMoment.reset();
    const std::chrono::steady_clock::time_point shown = m_window.showText(text, button);
    while (!m_answer.ContinueRequested && !m_answer.StopRequested)
        m_window.waitForInput();
    // Measured from when the text was on screen to the click. When the window cannot tell the
    // click's moment, or STOP TEST ended the wait, it is measured to now instead.
    return m_answer.ContinueMoment.value_or(std::chrono::steady_clock::now()) - shown;
}

void TrialLoop::showInstructions(const std::string& text) {
    if (m_test.Session.Instructions.empty() || m_answer.StopRequested)
        return;
    waitOnText(text, kContinue);
    // After STOP TEST the text stays on screen; the answer buttons come back only when the run
    // goes on.
    if (!m_answer.StopRequested)
        m_window.showAnswerButtons();
}

std::optional<std::chrono::steady_clock::duration> TrialLoop::breakAfter(std::int64_t num) {
    const std::int64_t every = m_test.Session.BreakEvery;
    // A break falls after num when num+1 is a multiple of BreakEvery, but never after the last
    // trial. With every 12 and 48 trials, breaks follow nums 11, 23 and 35; num 47 has 48 ≥ 48, so
    // it gets the end text instead. A BreakEvery below 1 means no breaks.
    if (every < 1 || (num + 1) % every != 0 || num + 1 >= trialCount() || m_answer.StopRequested)
        return std::nullopt;
    const std::chrono::steady_clock::duration length =
        waitOnText(m_test.Session.BreakText, kContinue);
    if (!m_answer.StopRequested)
        m_window.showAnswerButtons();
    return length;
}

void TrialLoop::showEndText() {
    if (m_test.Session.EndText && !m_answer.StopRequested)
        waitOnText(*m_test.Session.EndText, kClose);
}

// Practice trials are played, answered and given feedback as test trials are, but never
// recorded. A sound that cannot be played ends the run as in the test; a changed output ends
// it before any test trial.
void TrialLoop::runPractice(const setup::TrialOrderSettings& drawing, TimingLog* log,
                            const timing::RunFacts& facts) {
    const setup::PracticeBlock& block = m_test.Session.Practice;
    if (block.Pairs.empty())
        return;
    // The practice is drawn from m_seed, so the seed must already be set when this is called.
    RandomSource random = practiceSource(m_seed);
    std::int32_t num = 0;
    std::vector<Plist> trials;
    for (std::int32_t rep = 0; rep < block.Repeats && !m_answer.StopRequested; ++rep) {
        // lastPair(trials) is evaluated from the previous repetition before trials is overwritten
        // with the new draw.
        trials = drawRepetition(block.Pairs, random, drawing.order,
                                rep > 0 ? lastPair(trials) : std::nullopt);
        for (const Plist& trial : trials) {
            // The order bit is drawn from the practice source only, and it is drawn before the
            // STOP check.
            const std::int32_t order = orderBit(random);
            // The answer is cleared before the sounds, so -1 afterwards means no click was made
            // for this trial.
            m_answer.Response = -1;
            m_answer.ResponseMoment.reset();
            if (m_answer.StopRequested)
                return;
            // The output is checked before each practice trial's sounds, and not again after them.
            if (const std::optional<std::string> changed = m_output.changedSinceRun())
                throw OutputChanged("The test was ended during the practice, before its first "
                                    "trial: " +
                                    *changed +
                                    " No trial is recorded; nothing was played with the output "
                                    "changed.");
            const std::string& first = order == 0 ? trial.Stim1 : trial.Stim2;
            const std::string& second = order == 0 ? trial.Stim2 : trial.Stim1;
            const media::PairTiming heard =
                m_player.playPair(first, media::pauseForIsi(m_test.Isi), second);
            setup::sayPlayback(heard, first, second, media::pauseForIsi(m_test.Isi));
            // Clicks that queued while the blocking playback ran are handled first; the loop then
            // waits only if none answered.
            m_window.handlePendingInput();
            while (m_answer.Response == -1 && !m_answer.StopRequested)
                m_window.waitForInput();
            if (log) {
                // No break comes before a practice trial.
                const timing::TrialFacts row{num,
                                             rep + 1,
                                             trial.Index,
                                             order,
                                             first,
                                             second,
                                             heard,
                                             m_answer.Response,
                                             m_answer.ResponseMoment,
                                             std::nullopt,
                                             true,
                                             m_output.othersPlayed()};
                log->writeRow(timing::rowLine(facts, row));
            }
            ++num;
            // There is no picture for -1, so a STOP TEST before an answer shows none.
            const char* picture = feedbackPicture(trial, m_answer.Response);
            if (block.Feedback == 1 && picture != nullptr) {
                m_window.showImage();
                m_window.loadImage(picture);
            }
            m_window.handlePendingInput();
            // A STOP TEST clicked during the feedback ends the practice before the pause, leaving
            // the picture shown.
            if (m_answer.StopRequested)
                return;
            m_pause.Delay(kBreakAfterTrialMs);
            m_window.hideImage();
            m_window.handlePendingInput();
        }
    }
}

} // namespace sonmira::run
