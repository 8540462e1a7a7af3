// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/MediaError.h"
#include "media/pulse/PulseConnection.h"
#include "media/server/ReadTimeline.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_stream;

namespace sonmira::media::server {

// The sample formats a sink's monitor is recorded in without conversion.
enum class CaptureFormat { S16LE, S32LE, Float32LE };

struct CaptureLayout {
    CaptureFormat format = CaptureFormat::S16LE;
    int rate = 48000;
    int channels = 1;
};

std::size_t bytesPerSample(CaptureFormat format);
// The server's spelling ("s16le", "s32le", "float32le"); nothing for any other.
std::optional<CaptureFormat> captureFormatNamed(const std::string& name);
const char* nameOf(CaptureFormat format);

// The monitor could not be recorded, or its recording broke off. The message names the sink
// where it is known.
class CaptureFailure : public MediaError {
public:
    using MediaError::MediaError;
};

// Records the monitor of the sound server's sink `sink`: every frame the sink played, in
// `layout`, which should be the sink's own so that the server converts nothing. Recording runs
// on the server connection's thread from construction until stop(), taking each fragment as
// it arrives. Throws CaptureFailure naming the sink when the server cannot be reached or
// refuses the recording.
class MonitorCapture {
public:
    using Clock = std::chrono::steady_clock;

    MonitorCapture(const std::string& sink, const CaptureLayout& layout);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // Ends the recording and returns every byte recorded, frames interleaved.
    std::vector<std::uint8_t> stop();

    const CaptureLayout& layout() const { return m_layout; }
    std::size_t recordedFrames() const { return m_recordedFrames.load(); }
    // Blocks until at least `frames` frames have been recorded. Throws CaptureFailure
    // when the recording broke off (the server went away).
    void waitFor(std::size_t frames) const;

    // The moment frame `index` of the recording passed the monitor, from the moments the
    // fragments around it arrived (see ReadTimeline). The sink's own clock need not run at the
    // nominal rate: PulseAudio's null sink at 44.1 kHz takes some 180 ppm more frames a second.
    // Valid after stop().
    Clock::time_point timeOf(std::size_t index) const;

private:
    void open(const std::string& sink);
    void close();
    // On the connection's thread: appends every fragment of `stream` that has arrived.
    void take(pa_stream* stream);
    std::size_t bytesPerFrame() const;

    // Everything the connection's thread touches is made before the connection starts it
    // and outlives it.
    CaptureLayout m_layout;
    Clock::time_point m_start;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_broken{false};
    std::atomic<std::size_t> m_recordedFrames{0};
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
    // Each fragment's end: frames recorded with it, and its arrival less their duration at
    // the nominal rate, in ns since m_start.
    ReadTimeline m_timeline;
    pulse::PulseConnection m_connection;
    pa_stream* m_stream = nullptr;
};

} // namespace sonmira::media::server
