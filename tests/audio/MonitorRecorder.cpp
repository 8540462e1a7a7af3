// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/MonitorRecorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <stdexcept>
#include <string>

namespace sonmira::testaudio {

namespace {

// Reads of 5 ms: small enough for the read times to tie samples to moments closely.
constexpr int kReadsPerSecond = 200;

std::chrono::nanoseconds durationOf(std::size_t samples, int rate) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(samples) * 1'000'000'000 / rate);
}

} // namespace

MonitorRecorder::MonitorRecorder(int rate, const std::string& sink) : m_rate(rate) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<std::uint32_t>(rate);
    sampleFormat.channels = 1;
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(rate / kReadsPerSecond * 2);
    int error = 0;
    m_connection =
        pa_simple_new(nullptr, "sonmira-tests", PA_STREAM_RECORD, (sink + ".monitor").c_str(),
                      "monitor", &sampleFormat, nullptr, &buffer, &error);
    if (m_connection == nullptr)
        throw std::runtime_error(std::string("Cannot record the sound server's monitor: ") +
                                 pa_strerror(error));
    m_start = Clock::now();
    m_thread = std::thread([this] { record(); });
}

MonitorRecorder::~MonitorRecorder() {
    stop();
    pa_simple_free(m_connection);
}

std::vector<std::int16_t> MonitorRecorder::stop() {
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_samples;
}

void MonitorRecorder::waitFor(std::size_t samples) const {
    while (m_recorded.load() < samples && !m_stopping.load()) {
        if (m_broken.load())
            throw std::runtime_error("The recording of the sound server's monitor broke off");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

MonitorRecorder::Clock::time_point MonitorRecorder::timeOf(std::size_t index) const {
    return m_start + m_earliestOffset + durationOf(index, m_rate);
}

void MonitorRecorder::record() {
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(m_rate / kReadsPerSecond));
    while (!m_stopping.load()) {
        int error = 0;
        if (pa_simple_read(m_connection, chunk.data(), chunk.size() * sizeof chunk[0], &error) <
            0) {
            m_broken = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), chunk.begin(), chunk.end());
        m_recorded = m_samples.size();
        const auto offset = now - m_start - durationOf(m_samples.size(), m_rate);
        m_earliestOffset = std::min(m_earliestOffset,
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(offset));
    }
}

} // namespace sonmira::testaudio
