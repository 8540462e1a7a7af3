// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialLoop.h"

#include "run/ResultsFile.h"
#include "setup/RecordSafeNames.h"

#include <optional>
#include <utility>

namespace sonmira::run {

TrialLoop::TrialLoop(const setup::TestState& test, media::Player& player, media::Pause& pause,
                     RandomSource& random, AnswerState& answer, TrialWindow& window)
    : m_test(test), m_player(player), m_pause(pause), m_random(random), m_answer(answer),
      m_window(window) {}

const char* feedbackPicture(const Plist& trial, std::int32_t response) {
    if (response == -1)
        return nullptr;
    const bool same = trial.Stim1 == trial.Stim2;
    return same == (response == 0) ? setup::kTickPicture : setup::kCrossPicture;
}

void TrialLoop::run() {
    m_answer.StopRequested = false;
    refuseUnsafeNames();
    ResultsFile results(m_test.ResultsFileName);
    // A table drawn and thrown away: every later draw of the run follows it, and without it
    // the trial orders would differ from those of the data already collected with the
    // program, which sites compare theirs with.
    RandomiseList(m_test.Pairs, m_random);
    results.writeHeader(m_test.Subject);

    // Records are numbered on across the repetitions.
    std::int64_t num = 0;
    for (std::int32_t rep = 0; rep < m_test.Repeats; ++rep) {
        const std::vector<Plist> trials = RandomiseList(m_test.Pairs, m_random);
        for (const Plist& trial : trials) {
            const std::int32_t order = orderBit(m_random);
            m_answer.Response = -1;
            // After a STOP in the break the trial is still drawn and recorded, so that the
            // records and the draws after it are those of a run that was not stopped, but the
            // subject hears nothing of a run that is over.
            if (!m_answer.StopRequested)
                playTrial(trial, order);

            m_window.handlePendingInput();
            while (m_answer.Response == -1 && !m_answer.StopRequested)
                m_window.waitForInput();

            results.writeRecord(static_cast<std::int32_t>(num++), trial.Index, order, trial.Stim1,
                                trial.Stim2, m_answer.Response);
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

void TrialLoop::playTrial(const Plist& trial, std::int32_t order) {
    m_player.playPair(order == 0 ? trial.Stim1 : trial.Stim2, media::pauseForIsi(m_test.Isi),
                      order == 0 ? trial.Stim2 : trial.Stim1);
}

} // namespace sonmira::run
