// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/CallbackWake.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace sonmira::media {

// Posting only while a waiter has announced itself keeps posts from piling up across callbacks
// that nobody waits on; the waiter clears out any that are left before its first check.
CallbackWake::CallbackWake() {
    sem_init(&m_semaphore, 0, 0);
}

CallbackWake::~CallbackWake() {
    sem_destroy(&m_semaphore);
}

void CallbackWake::signal() {
    if (m_waiting.load(std::memory_order_seq_cst))
        sem_post(&m_semaphore);
}

bool CallbackWake::waitFor(const std::function<bool()>& done, Clock::time_point deadline) {
    m_waiting.store(true, std::memory_order_seq_cst);
    // Posts left from an earlier wait would only wake us to check for nothing.
    while (sem_trywait(&m_semaphore) == 0) {
    }
    // The deadline's count since the steady clock's epoch becomes an absolute CLOCK_MONOTONIC
    // timespec directly; a deadline before that epoch is clamped to zero, so the wait times out at
    // once.
    const auto since = std::max<std::int64_t>(
        0,
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
    const timespec at{static_cast<time_t>(since / 1'000'000'000),
                      static_cast<long>(since % 1'000'000'000)};
    bool met = done();
    while (!met) {
        // Only a timeout ends the wait, after one last check; any other failure, such as an
        // interrupted wait, checks again and waits anew.
        if (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &at) != 0 && errno == ETIMEDOUT) {
            met = done();
            break;
        }
        met = done();
    }
    m_waiting.store(false, std::memory_order_seq_cst);
    return met;
}

} // namespace sonmira::media
