// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pulse/PulseStream.h"

#include "media/placement/SoundPlacement.h"
#include "media/pulse/ApplicationName.h"
#include "media/schedule/StallWatch.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace sonmira::media::pulse {

namespace {

// Plays one stream format on a sink of the sound server. The constructor connects, creates and
// connects a playback stream, and returns only once the server has asked for samples twice. From
// then on, libpulse's loop thread calls write(), which fills what the server asks for through the
// renderer. Meanwhile the playing thread waits in waitUntil() under the loop's lock and is woken
// by each callback set here. The underflow and moved callbacks only set atomics the other thread
// reads. heardOrigin() ties the stream's frame count to the steady clock through the server's
// timing reports.
pa_sample_format_t paFormat(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return PA_SAMPLE_S16LE;
    case SampleFormat::Int32:
        return PA_SAMPLE_S32LE;
    case SampleFormat::Float32:
        return PA_SAMPLE_FLOAT32LE;
    }
    // Reached only for a value outside the three enumerators.
    return PA_SAMPLE_S16LE;
}

std::chrono::microseconds usec(pa_usec_t value) {
    return std::chrono::microseconds(static_cast<std::int64_t>(value));
}

} // namespace

// Frame size example: Int32 stereo gives 4 × 2 = 8 bytes. The connection is made here, so a server
// that does not answer throws before any stream exists.
PulseStream::PulseStream(const StreamFormat& format, const Settings& settings)
    : m_format(format),
      m_frameBytes(bytesPerSample(format.sampleFormat) * static_cast<std::size_t>(format.channels)),
      m_renderer(format.rate, m_frameBytes), m_connection(settings.startLimit) {
    const pa_sample_spec sampleSpec{paFormat(format.sampleFormat),
                                    static_cast<std::uint32_t>(format.rate),
                                    static_cast<std::uint8_t>(format.channels)};
    // Rejects a rate or channel count libpulse cannot take before a stream is made, with a message
    // naming the format.
    if (pa_sample_spec_valid(&sampleSpec) == 0)
        throw OutputError("the sound output cannot play " + describe(format));
    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleSpec.channels, PA_CHANNEL_MAP_ALSA);

    // Held through the rest of the constructor, the wait loop included; wait() gives it up while
    // sleeping so callbacks can run.
    PulseConnection::Lock lock(m_connection);
    pa_proplist* properties = pa_proplist_new();
    // The server restores a stream's volume by its application's name; the output checks
    // learn that volume through ALSA's plugin before this stream exists, so this stream goes
    // by the plugin's name for the program.
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, applicationName().c_str());
    m_stream = pa_stream_new_with_proplist(m_connection.context(), "Sonmira", &sampleSpec, &map,
                                           properties);
    pa_proplist_free(properties);
    if (m_stream == nullptr)
        throw OutputError("the sound output cannot play " + describe(format) + " (" +
                          m_connection.lastError() + ")");

    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream*, void* self) { static_cast<PulseStream*>(self)->m_connection.wake(); }, this);
    pa_stream_set_write_callback(
        m_stream,
        [](pa_stream* stream, std::size_t bytes, void* self) {
            static_cast<PulseStream*>(self)->write(stream, bytes);
        },
        this);
    // Each underflow is counted and flagged; the next write() passes the flag to the renderer
    // exactly once, since exchange() clears it.
    pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream*, void* self) {
            auto* stream = static_cast<PulseStream*>(self);
            stream->m_underruns.fetch_add(1, std::memory_order_relaxed);
            stream->m_underflowPending.store(true, std::memory_order_relaxed);
            stream->m_connection.wake();
        },
        this);
    pa_stream_set_moved_callback(
        m_stream,
        [](pa_stream*, void* self) {
            auto* stream = static_cast<PulseStream*>(self);
            stream->m_moved.store(true, std::memory_order_relaxed);
            stream->m_connection.wake();
        },
        this);

    // Only tlength is chosen; (uint32_t)-1 leaves the other fields to the server. Example: 40 ms
    // of 48000 Hz Int16 stereo is 1920 frames × 4 = 7680 bytes.
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(
        static_cast<pa_usec_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(settings.targetLatency).count()),
        &sampleSpec));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    // No volume and no volume flags: the server's own volume for the stream stands.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    // An empty sink name becomes nullptr, which lets the server pick its default sink.
    if (pa_stream_connect_playback(m_stream,
                                   settings.sink.empty() ? nullptr : settings.sink.c_str(), &buffer,
                                   flags, nullptr, nullptr) < 0) {
        const std::string reason = m_connection.lastError();
        // Released without a disconnect, since the connect itself failed.
        pa_stream_unref(m_stream);
        throw OutputError("the sound output could not be opened for " + describe(format) + " (" +
                          reason + ")");
    }
    const Clock::time_point deadline = Clock::now() + settings.startLimit;
    std::string failure;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        // Running once the server has filled its buffer and asked for more.
        if (state == PA_STREAM_READY && m_renderer.callbacks() >= 2)
            return;
        if (!PA_STREAM_IS_GOOD(state)) {
            failure = "the sound output could not be opened for " + describe(format) + " (" +
                      m_connection.lastError() + ")";
            break;
        }
        // The deadline is startLimit again, after the connection may already have used up to
        // startLimit. With 5 s each, a start can take about 10 s before failing.
        if (Clock::now() > deadline) {
            failure = "no sound output is available: the sound server takes no samples";
            break;
        }
        m_connection.wait();
    }
    // Reached only on failure; the callbacks still point at this object, and the unref happens
    // under the lock.
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    throw OutputError(failure);
}

// Callbacks are unset first, with the loop locked, so the loop's thread no longer calls into this
// object once it is gone.
PulseStream::~PulseStream() {
    PulseConnection::Lock lock(m_connection);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

// On the loop's thread: the server wants `bytes` more. Only copies samples or silence. Takes
// the stream libpulse hands over, not m_stream: the loop's lock orders the two threads, but
// libpulse is not built for ThreadSanitizer, which then cannot see that order.
void PulseStream::write(pa_stream* stream, std::size_t bytes) {
    while (bytes >= m_frameBytes) {
        void* buffer = nullptr;
        // size goes in as the wanted amount and comes back as what libpulse's buffer holds, which
        // may differ from bytes.
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || buffer == nullptr)
            break;
        // Only whole frames, and never more than asked. Example: bytes 7683 with 4-byte frames
        // writes 1920 frames, and the loop ends with 3 bytes left.
        const std::size_t frames = std::min(size, bytes) / m_frameBytes;
        // A buffer smaller than one frame is given back unused rather than written partly.
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        m_renderer.render(static_cast<unsigned char*>(buffer), static_cast<std::int64_t>(frames),
                          m_underflowPending.exchange(false, std::memory_order_relaxed),
                          Clock::now());
        // PA_SEEK_RELATIVE appends right after the last written data, so frames reach the server
        // in render order.
        pa_stream_write(stream, buffer, frames * m_frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * m_frameBytes;
    }
    // Wakes the playing thread after each request so waitUntil() re-checks done() and the stall.
    m_connection.wake();
}

bool PulseStream::alive() const {
    PulseConnection::Lock lock(m_connection);
    return m_connection.alive() && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

// done() runs with the loop's lock held, so it sees the renderer as write() left it. done() is
// tested before liveness, so a sound that finished as the server went away still returns normally;
// the watchdog wake makes the stall check run even when no callback comes.
void PulseStream::waitUntil(const std::function<bool()>& done, Clock::duration stallLimit) const {
    PulseConnection::Lock lock(m_connection);
    StallWatch stall(m_renderer, stallLimit, Clock::now());
    for (;;) {
        if (done())
            return;
        if (!m_connection.alive() || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            throw OutputError(
                "the sound output failed while playing (the sound server went away or "
                "ended the program's stream)");
        stall.check(Clock::now());
        m_connection.wait();
    }
}

// Each report takes the lock on its own, so writes go on between reports.
PulseStream::Clock::time_point PulseStream::heardOrigin() {
    // Of a few reports, the one that came back soonest: the least held up on its way.
    Clock::duration bestTrip = Clock::duration::max();
    Clock::time_point best;
    for (int report = 0; report < kTimingReports; ++report) {
        const auto [trip, origin] = timingReport();
        if (trip < bestTrip) {
            bestTrip = trip;
            best = origin;
        }
    }
    return best;
}

std::pair<PulseStream::Clock::duration, PulseStream::Clock::time_point>
PulseStream::timingReport() {
    PulseConnection::Lock lock(m_connection);
    // Cleared under the lock, so the callback cannot set it before the wait below starts.
    m_reportArrived.store(false, std::memory_order_relaxed);
    const Clock::time_point asked = Clock::now();
    pa_operation* update = pa_stream_update_timing_info(
        m_stream,
        [](pa_stream* stream, int success, void* self) {
            auto* me = static_cast<PulseStream*>(self);
            // Arrival times are stored first, even for a failed report, so the round trip is
            // measured either way.
            me->m_reportAt.store(Clock::now(), std::memory_order_relaxed);
            me->m_reportSystemUs.store(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count(),
                                       std::memory_order_relaxed);
            const pa_timing_info* timing =
                success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
            const bool valid = timing != nullptr && timing->read_index_corrupt == 0;
            if (valid) {
                me->m_reportReadIndex.store(timing->read_index, std::memory_order_relaxed);
                me->m_reportSinkUsec.store(timing->sink_usec, std::memory_order_relaxed);
                // 0 means no server timestamp; it is used only when libpulse reports the clocks as
                // synchronized.
                me->m_reportServerUs.store(
                    timing->synchronized_clocks != 0
                        ? static_cast<std::int64_t>(timing->timestamp.tv_sec) * 1'000'000 +
                              timing->timestamp.tv_usec
                        : 0,
                    std::memory_order_relaxed);
            }
            me->m_reportValid.store(valid, std::memory_order_relaxed);
            me->m_reportArrived.store(true, std::memory_order_release);
            me->m_connection.wake();
        },
        this);
    if (update == nullptr)
        throw OutputError("the sound server gave no timing (" + m_connection.lastError() + ")");
    // Ends when the answer arrives or the operation stops running without one, as when the stream
    // dies.
    while (!m_reportArrived.load(std::memory_order_acquire) &&
           pa_operation_get_state(update) == PA_OPERATION_RUNNING)
        m_connection.wait();
    pa_operation_unref(update);
    if (!m_reportArrived.load(std::memory_order_acquire) ||
        !m_reportValid.load(std::memory_order_relaxed))
        throw OutputError("the sound server gave no timing for the stream");
    const Clock::time_point at = m_reportAt.load(std::memory_order_relaxed);
    // The moment the server measured: by its own clock when it is this machine's system clock
    // (its moment then falls inside the round trip), else the middle of the round trip. The
    // answer's arrival can be held up by milliseconds on a loaded machine; the server's clock
    // is read as it measures.
    Clock::time_point measured = asked + (at - asked) / 2;
    if (const std::int64_t serverUs = m_reportServerUs.load(std::memory_order_relaxed);
        serverUs != 0) {
        // Example: if the server stamped its measurement 3 ms before the answer arrived at 10 ms,
        // measured becomes 7 ms; the clamp keeps a skewed clock inside the round trip.
        const std::chrono::microseconds sinceMeasured(
            m_reportSystemUs.load(std::memory_order_relaxed) - serverUs);
        measured =
            std::clamp(at - std::chrono::duration_cast<Clock::duration>(sinceMeasured), asked, at);
    }
    // At that moment, frame `read index` left the stream and the sink still held `sink_usec`
    // before it is heard.
    const std::int64_t readFrames =
        m_reportReadIndex.load(std::memory_order_relaxed) / static_cast<std::int64_t>(m_frameBytes);
    // Frame readFrames is heard sink_usec after measured, so frame 0 is heard that much earlier by
    // the span of readFrames. Example: 96000 frames at 48000 Hz and 20 ms of sink latency give
    // measured − 2 s + 20 ms. The first value, the round trip, lets heardOrigin() prefer the
    // quickest report.
    return {at - asked,
            measured -
                std::chrono::duration_cast<Clock::duration>(spanOf(readFrames, m_format.rate)) +
                usec(m_reportSinkUsec.load(std::memory_order_relaxed))};
}

} // namespace sonmira::media::pulse
