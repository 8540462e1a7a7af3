// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace sonmira::media {

// Wakes the thread that plays from an output's callback, so that it blocks between callbacks
// instead of polling. signal() is safe on a real-time thread: no lock, no allocation, one
// semaphore post and only while someone waits (sem_post is async-signal-safe).
class CallbackWake {
public:
    using Clock = std::chrono::steady_clock;

    CallbackWake();
    ~CallbackWake();
    CallbackWake(const CallbackWake&) = delete;
    CallbackWake& operator=(const CallbackWake&) = delete;

    // Called by the callback after it changed what a waiter may check.
    void signal();

    // Called by one waiting thread: blocks until `done()` holds, checking it at first and after
    // every signal(); false when `deadline` came first (done() then checked once more). A
    // signal between a check and the wait is never lost: waiting is announced before the
    // first check.
    bool waitFor(const std::function<bool()>& done, Clock::time_point deadline);

private:
    sem_t m_semaphore;
    std::atomic<bool> m_waiting{false};
};

} // namespace sonmira::media
