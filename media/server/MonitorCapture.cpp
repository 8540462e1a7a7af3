// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/MonitorCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

namespace sonmira::media::server {

namespace {

// The server hands the recording over in fragments of 5 ms as the sink renders them.
constexpr int kFragmentsPerSecond = 200;
// Reads of 1 ms. A read returns once its last frame has come: the reads that end where a
// block the sink rendered ends tie frames to moments, and the sink's blocks need not be a
// whole number of reads (at 44.1 kHz they alternate 220 and 221 frames).
constexpr int kReadsPerSecond = 1000;
// The reads on either side of a frame that its moment is taken from: enough for the sink's
// rate to a few ppm, few enough to follow a rate that wanders.
constexpr double kFitSeconds = 2;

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
                                                 kFragmentsPerSecond * bytesPerFrame());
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
    const double frame = static_cast<double>(index);
    const double reach = kFitSeconds * m_layout.rate;
    auto from =
        std::lower_bound(m_reads.begin(), m_reads.end(), frame - reach,
                         [](const Read& read, double frames) { return read.frames < frames; });
    auto to =
        std::upper_bound(m_reads.begin(), m_reads.end(), frame + reach,
                         [](double frames, const Read& read) { return frames < read.frames; });
    if (to - from < 2) {
        from = m_reads.begin();
        to = m_reads.end();
    }
    // The lower hull of the reads: a line through two neighbours of it lies below them all.
    std::vector<Read> hull;
    double framesSum = 0;
    for (auto read = from; read != to; ++read) {
        framesSum += read->frames;
        while (hull.size() >= 2) {
            const Read& a = hull[hull.size() - 2];
            const Read& b = hull.back();
            if ((b.frames - a.frames) * (read->offset - a.offset) -
                    (b.offset - a.offset) * (read->frames - a.frames) >
                0)
                break;
            hull.pop_back();
        }
        hull.push_back(*read);
    }
    double offset = 0;
    if (hull.size() == 1) {
        offset = hull.front().offset;
    } else if (hull.size() >= 2) {
        // Of the lines below every read, the one nearest them on the whole is the hull's edge
        // over their mean frame.
        const double mean = framesSum / static_cast<double>(to - from);
        std::size_t edge = 0;
        while (edge + 2 < hull.size() && hull[edge + 1].frames < mean)
            ++edge;
        const Read& a = hull[edge];
        const Read& b = hull[edge + 1];
        offset = a.offset + (b.offset - a.offset) * (frame - a.frames) / (b.frames - a.frames);
    }
    return m_start +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::nanoseconds(std::llround(offset)) + durationOf(index, m_layout.rate));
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
        const auto offset = std::chrono::duration_cast<std::chrono::nanoseconds>(
            now - m_start - durationOf(frames, m_layout.rate));
        m_reads.push_back({static_cast<double>(frames), static_cast<double>(offset.count())});
    }
}

} // namespace sonmira::media::server
