// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace sonmira::testaudio {

// Records the monitor of the private sound server's null sink "testsink" (or `sink`): every
// sample the sink played, as 16-bit mono at `rate` (the sink's own rate, so nothing is converted).
// Recording runs on a thread of its own from construction until stop(). Throws
// std::runtime_error when the server cannot be reached.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    explicit MonitorRecorder(int rate, const std::string& sink = "testsink");
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording and returns every sample recorded.
    std::vector<std::int16_t> stop();

    std::size_t recorded() const { return m_recorded.load(); }
    // Blocks until at least `samples` samples have been recorded. Throws std::runtime_error
    // when the recording broke off (the server went away).
    void waitFor(std::size_t samples) const;

    // The moment sample `index` of the recording passed the monitor, estimated from the
    // earliest reads relative to the samples they returned. Valid after stop().
    Clock::time_point timeOf(std::size_t index) const;

private:
    void record();

    int m_rate;
    pa_simple* m_connection = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_broken{false};
    std::atomic<std::size_t> m_recorded{0};
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    Clock::time_point m_start;
    // Smallest (read time - duration of the samples read so far), since m_start.
    std::chrono::nanoseconds m_earliestOffset = std::chrono::nanoseconds::max();
    std::thread m_thread;
};

} // namespace sonmira::testaudio
