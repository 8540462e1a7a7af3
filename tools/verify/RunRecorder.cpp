// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/RunRecorder.h"

#include <thread>

namespace sonmira::verify {

media::PairTiming RecordingPlayer::playPair(const std::string& first, std::uint32_t isiMs,
                                            const std::string& second) {
    // The call moment is taken before forwarding, so it comes before any sound the player starts
    // for this pair. `timing` is filled in once the call returns.
    PairRecord record{first, second, isiMs, std::chrono::steady_clock::now(), {}};
    record.timing = m_player.playPair(first, isiMs, second);
    // This is stamped after the forwarded call returns. Responder::waitForInput sleeps until this
    // moment plus its own delay.
    m_lastReturn = std::chrono::steady_clock::now();
    m_pairs.push_back(record);
    return record.timing;
}

Responder::Responder(run::AnswerState& answer, const RecordingPlayer& player, AnswerRule rule,
                     std::chrono::milliseconds after, std::function<void()> answered)
    : m_answer(answer), m_player(player), m_rule(rule), m_after(after),
      m_answered(std::move(answered)) {}

void Responder::waitForInput() {
    std::this_thread::sleep_until(m_player.lastReturn() + m_after);
    // When no pair has been recorded yet, `same` is false, so the Correct rule answers 1.
    const bool same = !m_player.pairs().empty() &&
                      m_player.pairs().back().first == m_player.pairs().back().second;
    switch (m_rule) {
    case AnswerRule::Correct:
        // Correct answers 0 when both names of the last pair are equal and 1 otherwise. For
        // example, "a" then "a" gives 0, and "a" then "b" gives 1.
        m_answer.Response = same ? 0 : 1;
        break;
    case AnswerRule::Same:
        m_answer.Response = 0;
        break;
    case AnswerRule::Different:
        m_answer.Response = 1;
        break;
    case AnswerRule::Random:
        // Only the low bit of the fixed-seed generator is kept, so the answer is 0 or 1.
        m_answer.Response = static_cast<std::int32_t>(m_random() & 1U);
        break;
    }
    // The moment is stamped after the answer is set and before the callback runs, so the callback
    // sees both.
    m_answer.ResponseMoment = std::chrono::steady_clock::now();
    if (m_answered)
        m_answered();
}

} // namespace sonmira::verify
