// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/server/MonitorCapture.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::testaudio {

// Records the monitor of the private sound server's null sink "testsink" (or `sink`): every
// sample the sink played, as 16-bit mono at `rate` (the sink's own rate, so nothing is converted).
// Recording runs on a thread of its own from construction until stop(). Throws
// std::runtime_error when the server cannot be reached.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    explicit MonitorRecorder(int rate, const std::string& sink = "testsink");
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording and returns every sample recorded.
    std::vector<std::int16_t> stop();

    std::size_t recorded() const { return m_capture.recordedFrames(); }
    // Blocks until at least `samples` samples have been recorded. Throws std::runtime_error
    // when the recording broke off (the server went away).
    void waitFor(std::size_t samples) const;

    // The moment sample `index` of the recording passed the monitor, estimated from the
    // earliest reads relative to the samples they returned. Valid after stop().
    Clock::time_point timeOf(std::size_t index) const;

private:
    media::server::MonitorCapture m_capture;
};

} // namespace sonmira::testaudio
