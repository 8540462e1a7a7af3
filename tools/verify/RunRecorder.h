// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "run/TrialLoop.h"
#include "tools/verify/PairRecord.h"
#include "tools/verify/Verification.h"

#include <chrono>
#include <functional>
#include <random>
#include <vector>

namespace sonmira::verify {

// Forwards to the real player and keeps every pair call: its names, when it was made and what
// the player returned.
class RecordingPlayer : public media::Player {
public:
    explicit RecordingPlayer(media::Player& player) : m_player(player) {}

    void PlayStimulus(const std::string& name) override { m_player.PlayStimulus(name); }
    media::PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                               const std::string& second) override;

    const std::vector<PairRecord>& pairs() const { return m_pairs; }
    // When the last pair call returned.
    std::chrono::steady_clock::time_point lastReturn() const { return m_lastReturn; }

private:
    media::Player& m_player;
    std::vector<PairRecord> m_pairs;
    std::chrono::steady_clock::time_point m_lastReturn;
};

// The subject's side of the test window: answers each trial by rule, `after` the pair's call
// returned. Shows no picture. 'random' draws from a source of a fixed seed, so a verification
// gives the same answers every time.
class Responder : public run::TrialWindow {
public:
    Responder(run::AnswerState& answer, const RecordingPlayer& player, AnswerRule rule,
              std::chrono::milliseconds after, std::function<void()> answered);

    void handlePendingInput() override {}
    void waitForInput() override;
    void showImage() override {}
    void loadImage(const std::string&) override {}
    void hideImage() override {}
    // Texts are gone on at once: the verification hears the sounds, not the subject's pauses.
    std::chrono::steady_clock::time_point showText(const std::string&,
                                                   const std::string&) override {
        m_answer.ContinueRequested = true;
        return std::chrono::steady_clock::now();
    }
    void showAnswerButtons() override {}
    void showProgress(const std::string&) override {}

private:
    run::AnswerState& m_answer;
    const RecordingPlayer& m_player;
    AnswerRule m_rule;
    std::chrono::milliseconds m_after;
    std::function<void()> m_answered;
    std::mt19937 m_random{1};
};

} // namespace sonmira::verify
