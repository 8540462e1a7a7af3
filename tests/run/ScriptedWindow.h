// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/TrialLoop.h"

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
    void loadImage(const std::string& path) override {
        if (unreadablePictures.contains(path))
            throw std::runtime_error("Cannot show the feedback picture \"" + path + "\"");
        log.push_back("load " + path);
    }

private:
    AnswerState& m_answer;
    std::deque<std::function<void()>> m_queue;
};

} // namespace sonmira::run
