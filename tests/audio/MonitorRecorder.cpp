// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/MonitorRecorder.h"

#include <cstring>
#include <stdexcept>

namespace sonmira::testaudio {

// The function-try-block rethrows any runtime_error from opening the mono S16LE capture with a
// prefix that names the monitor. Other exception types pass unchanged.
MonitorRecorder::MonitorRecorder(int rate, const std::string& sink) try
    : m_capture(sink, {media::server::CaptureFormat::S16LE, rate, 1}) {
} catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string("Cannot record the sound server's monitor: ") +
                             error.what());
}

std::vector<std::int16_t> MonitorRecorder::stop() {
    const std::vector<std::uint8_t> bytes = m_capture.stop();
    // Floor division drops an odd trailing byte, and memcpy copies the bytes into the samples
    // without reinterpreting the byte buffer's alignment.
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

void MonitorRecorder::waitFor(std::size_t samples) const {
    m_capture.waitFor(samples);
}

// Gives the capture's time for the sample at `index`, counted as stop() returns them.
MonitorRecorder::Clock::time_point MonitorRecorder::timeOf(std::size_t index) const {
    return m_capture.timeOf(index);
}

} // namespace sonmira::testaudio
