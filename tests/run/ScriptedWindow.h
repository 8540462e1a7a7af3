// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/TrialLoop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira::run {

// The test window without a window: clicks are queued as the platform would queue them and
// take effect only when the loop handles input. The subject's answers in the answer wait come
// from a script; a wait with nothing scripted is a test error, not a hang.
class ScriptedWindow : public TrialWindow {
public:
    explicit ScriptedWindow(AnswerState& answer) : m_answer(answer) {}

    void clickSame() {
        m_queue.push_back([this] { m_answer.Response = 0; });
    }
    void clickDifferent() {
        m_queue.push_back([this] { m_answer.Response = 1; });
    }
    void clickStop() {
        m_queue.push_back([this] { m_answer.StopRequested = true; });
    }
    // The click on the button shown with a text, `shownFor` after the text was shown.
    std::function<void()> continueAfter(std::chrono::milliseconds shownFor) {
        return [this, shownFor] {
            m_answer.ContinueRequested = true;
            m_answer.ContinueMoment = m_textShown + shownFor;
        };
    }
    // What the subject does in the n-th answer wait that needs one (from 0).
    std::deque<std::function<void()>> answersWhenWaiting;
    std::set<std::string> unreadablePictures;
    std::vector<std::string> log;

    void handlePendingInput() override {
        while (!m_queue.empty()) {
            auto click = std::move(m_queue.front());
            m_queue.pop_front();
            click();
        }
    }
    void waitForInput() override {
        if (m_queue.empty()) {
            if (answersWhenWaiting.empty())
                throw std::logic_error("the loop waits for an answer the test did not script");
            m_queue.push_back(std::move(answersWhenWaiting.front()));
            answersWhenWaiting.pop_front();
        }
        handlePendingInput();
    }
    void showImage() override { log.push_back("show"); }
    void hideImage() override { log.push_back("hide"); }
    std::chrono::steady_clock::time_point showText(const std::string& text,
                                                   const std::string& button) override {
        log.push_back("text \"" + text + "\" with " + button);
        m_textShown += std::chrono::hours(1);
        return m_textShown;
    }
    void showAnswerButtons() override { log.push_back("answer buttons"); }
    void showProgress(const std::string& line) override { log.push_back(line); }
    void loadImage(const std::string& path) override {
        if (unreadablePictures.contains(path))
            throw std::runtime_error("Cannot show the feedback picture \"" + path + "\"");
        log.push_back("load " + path);
    }

private:
    AnswerState& m_answer;
    std::deque<std::function<void()>> m_queue;
    // Each text is shown an hour after the one before, on a clock of the window's own.
    std::chrono::steady_clock::time_point m_textShown{};
};

} // namespace sonmira::run
