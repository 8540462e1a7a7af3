// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/MonitorCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace sonmira::media::server {

namespace {

// Reads of 5 ms: small enough for the read times to tie frames to moments closely.
constexpr int kReadsPerSecond = 200;

std::chrono::nanoseconds durationOf(std::size_t frames, int rate) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(frames) * 1'000'000'000 / rate);
}

pa_sample_format_t pulseFormat(CaptureFormat format) {
    switch (format) {
    case CaptureFormat::S16LE:
        return PA_SAMPLE_S16LE;
    case CaptureFormat::S32LE:
        return PA_SAMPLE_S32LE;
    case CaptureFormat::Float32LE:
        return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_S16LE;
}

} // namespace

std::size_t bytesPerSample(CaptureFormat format) {
    return format == CaptureFormat::S16LE ? 2 : 4;
}

std::optional<CaptureFormat> captureFormatNamed(const std::string& name) {
    for (CaptureFormat format :
         {CaptureFormat::S16LE, CaptureFormat::S32LE, CaptureFormat::Float32LE})
        if (name == nameOf(format))
            return format;
    return std::nullopt;
}

const char* nameOf(CaptureFormat format) {
    switch (format) {
    case CaptureFormat::S16LE:
        return "s16le";
    case CaptureFormat::S32LE:
        return "s32le";
    case CaptureFormat::Float32LE:
        return "float32le";
    }
    return "";
}

MonitorCapture::MonitorCapture(const std::string& sink, const CaptureLayout& layout)
    : m_layout(layout) {
    pa_sample_spec wanted{};
    wanted.format = pulseFormat(layout.format);
    wanted.rate = static_cast<std::uint32_t>(layout.rate);
    wanted.channels = static_cast<std::uint8_t>(layout.channels);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(static_cast<std::size_t>(layout.rate) /
                                                 kReadsPerSecond * bytesPerFrame());
    int error = 0;
    m_connection = pa_simple_new(nullptr, "sonmira", PA_STREAM_RECORD, (sink + ".monitor").c_str(),
                                 "monitor", &wanted, nullptr, &buffer, &error);
    if (m_connection == nullptr)
        throw CaptureFailure("cannot record the monitor of the output \"" + sink +
                             "\": " + pa_strerror(error));
    m_start = Clock::now();
    m_thread = std::thread([this] { record(); });
}

MonitorCapture::~MonitorCapture() {
    stop();
    pa_simple_free(m_connection);
}

std::vector<std::uint8_t> MonitorCapture::stop() {
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

void MonitorCapture::waitFor(std::size_t frames) const {
    while (m_recordedFrames.load() < frames && !m_stopping.load()) {
        if (m_broken.load())
            throw CaptureFailure("the recording of the sound server's monitor broke off");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

MonitorCapture::Clock::time_point MonitorCapture::timeOf(std::size_t index) const {
    return m_start + m_earliestOffset + durationOf(index, m_layout.rate);
}

std::size_t MonitorCapture::bytesPerFrame() const {
    return bytesPerSample(m_layout.format) * static_cast<std::size_t>(m_layout.channels);
}

void MonitorCapture::record() {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(m_layout.rate / kReadsPerSecond) *
                                    bytesPerFrame());
    while (!m_stopping.load()) {
        int error = 0;
        if (pa_simple_read(m_connection, chunk.data(), chunk.size(), &error) < 0) {
            m_broken = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(m_mutex);
        m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
        const std::size_t frames = m_bytes.size() / bytesPerFrame();
        m_recordedFrames = frames;
        const auto offset = now - m_start - durationOf(frames, m_layout.rate);
        m_earliestOffset = std::min(m_earliestOffset,
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(offset));
    }
}

} // namespace sonmira::media::server
