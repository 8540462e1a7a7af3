// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/MonitorCapture.h"

#include "media/schedule/StreamFormat.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace sonmira::media::server {

namespace {

// The server hands the recording over in fragments of 5 ms as the sink renders them.
constexpr int kFragmentsPerSecond = 200;
// The same limit bounds the connection's own answers and open()'s wait for the recording to become
// ready.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

std::string cannotRecord(const std::string& sink, const std::string& reason) {
    return "cannot record the monitor of the output \"" + sink + "\": " + reason;
}

// Whole nanoseconds, rounded down: 240 frames at 48000 Hz give 5 000 000 ns, and 1 frame at 44100
// Hz gives 22 675 ns.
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
    // Matches nameOf() exactly, case included, so a name is accepted only in the server's
    // spelling.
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

// The inner handler closes a stream that open() left half made before the error leaves; the outer
// one turns an OutputError, such as the connection's, into a CaptureFailure naming the sink, while
// a CaptureFailure passes unchanged.
MonitorCapture::MonitorCapture(const std::string& sink, const CaptureLayout& layout) try
    : m_layout(layout), m_start(Clock::now()), m_timeline(layout.rate), m_connection(kAnswerLimit) {
    try {
        open(sink);
    } catch (...) {
        close();
        throw;
    }
} catch (const OutputError& error) {
    throw CaptureFailure(cannotRecord(sink, error.what()));
}

void MonitorCapture::open(const std::string& sink) {
    pa_sample_spec wanted{};
    wanted.format = pulseFormat(m_layout.format);
    wanted.rate = static_cast<std::uint32_t>(m_layout.rate);
    wanted.channels = static_cast<std::uint8_t>(m_layout.channels);
    pa_buffer_attr buffer{};
    // All ones leaves the maximum to the server.
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    // The rate is divided before multiplying, so a fragment holds whole frames: 48000 Hz mono
    // S16LE gives 240 frames in 480 bytes, and 44100 Hz gives 220 frames.
    buffer.fragsize = static_cast<std::uint32_t>(static_cast<std::size_t>(m_layout.rate) /
                                                 kFragmentsPerSecond * bytesPerFrame());
    const pulse::PulseConnection::Lock lock(m_connection);
    m_stream = pa_stream_new(m_connection.context(), "monitor", &wanted, nullptr);
    if (m_stream == nullptr)
        throw CaptureFailure(cannotRecord(sink, m_connection.lastError()));
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream* stream, void* self) {
            // Runs on the connection's thread: any state that is not good marks the recording
            // broken, and every change wakes open()'s wait below.
            auto* capture = static_cast<MonitorCapture*>(self);
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                capture->m_broken = true;
            capture->m_connection.wake();
        },
        this);
    pa_stream_set_read_callback(
        m_stream,
        [](pa_stream* stream, std::size_t, void* self) {
            static_cast<MonitorCapture*>(self)->take(stream);
        },
        this);
    // Records the sink's monitor source, named by the sink's name with ".monitor";
    // PA_STREAM_ADJUST_LATENCY asks the server to set its latency by fragsize.
    if (pa_stream_connect_record(m_stream, (sink + ".monitor").c_str(), &buffer,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        throw CaptureFailure(cannotRecord(sink, m_connection.lastError()));
    const Clock::time_point deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return;
        if (!PA_STREAM_IS_GOOD(state))
            throw CaptureFailure(cannotRecord(sink, m_connection.lastError()));
        if (Clock::now() > deadline)
            throw CaptureFailure(cannotRecord(sink, "the sound server did not answer in time"));
        m_connection.wait();
    }
}

void MonitorCapture::close() {
    if (m_stream == nullptr)
        return;
    const pulse::PulseConnection::Lock lock(m_connection);
    // The callbacks are cleared before the stream goes, so neither runs into a capture being
    // destroyed; a second call finds m_stream null and does nothing.
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

MonitorCapture::~MonitorCapture() {
    stop();
}

std::vector<std::uint8_t> MonitorCapture::stop() {
    // Set first, so that a waitFor() in progress returns without the frames it waited for.
    m_stopping = true;
    close();
    const std::lock_guard lock(m_mutex);
    // A copy of the bytes, taken under the mutex that the connection's thread appends under.
    return m_bytes;
}

void MonitorCapture::waitFor(std::size_t frames) const {
    // Polls every 2 ms; after stop() it returns with whatever was recorded, and a break is
    // reported only while frames are still missing.
    while (m_recordedFrames.load() < frames && !m_stopping.load()) {
        if (m_broken.load())
            throw CaptureFailure("the recording of the sound server's monitor broke off");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

MonitorCapture::Clock::time_point MonitorCapture::timeOf(std::size_t index) const {
    // The nominal time index / rate plus the offset the timeline gives at that frame: index 48000
    // at 48000 Hz with an offset of 2 ms is 1.002 s after m_start.
    const double offset = m_timeline.offsetAt(static_cast<double>(index));
    return m_start +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::nanoseconds(std::llround(offset)) + durationOf(index, m_layout.rate));
}

std::size_t MonitorCapture::bytesPerFrame() const {
    return bytesPerSample(m_layout.format) * static_cast<std::size_t>(m_layout.channels);
}

// A fragment's last frame came no later than now: tied to the moment it is taken, its frames
// are late, never early, which is what the timeline expects.
void MonitorCapture::take(pa_stream* stream) {
    // Taken once, so every fragment taken in this call gets the same arrival moment.
    const Clock::time_point now = Clock::now();
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // A failed peek marks the recording broken, which waitFor() then reports.
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            m_broken = true;
            return;
        }
        if (bytes == 0)
            return;
        const std::lock_guard lock(m_mutex);
        // A hole the server left in the recording is kept as silence, so that every later
        // frame stays where it was played.
        if (data == nullptr) {
            m_bytes.insert(m_bytes.end(), bytes, 0);
        } else {
            const auto* begin = static_cast<const std::uint8_t*>(data);
            m_bytes.insert(m_bytes.end(), begin, begin + bytes);
        }
        // Data and holes alike are dropped, or the next peek would return the same fragment again.
        pa_stream_drop(stream);
        const std::size_t frames = m_bytes.size() / bytesPerFrame();
        m_recordedFrames = frames;
        // Arrival less the nominal duration of all frames so far: 4800 frames at 48000 Hz arriving
        // 102 ms after m_start give an offset of 2 ms.
        const auto offset = std::chrono::duration_cast<std::chrono::nanoseconds>(
            now - m_start - durationOf(frames, m_layout.rate));
        m_timeline.add({static_cast<double>(frames), static_cast<double>(offset.count())});
    }
}

} // namespace sonmira::media::server
