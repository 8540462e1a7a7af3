// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pipewire/PipeWireStream.h"

#include "media/pulse/ApplicationName.h"
#include "media/schedule/StallWatch.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cstring>
#include <unistd.h>
#include <utility>

namespace sonmira::media::pipewire {

namespace {

using Clock = PipeWireStream::Clock;

// Later than the last cycle's tie by more than this: the graph ran cycles without the
// stream's buffer. A cycle's clock comes from the driver's own count, so a tie moves by far
// less while nothing is lost (the clock's rate correction, a few ppm).
constexpr std::int64_t kLostNs = 500'000;

spa_audio_format spaFormat(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return SPA_AUDIO_FORMAT_S16_LE;
    case SampleFormat::Int32:
        return SPA_AUDIO_FORMAT_S32_LE;
    case SampleFormat::Float32:
        return SPA_AUDIO_FORMAT_F32_LE;
    }
    return SPA_AUDIO_FORMAT_S16_LE;
}

// The channel order a multi-channel sound file holds (WAV's, and ALSA's), as the libpulse
// route takes it; counts without one are left unpositioned.
bool position(int channels, spa_audio_info_raw& info) {
    static const std::map<int, std::vector<std::uint32_t>> kOrders{
        {1, {SPA_AUDIO_CHANNEL_MONO}},
        {2, {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}},
        {4,
         {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR, SPA_AUDIO_CHANNEL_RL, SPA_AUDIO_CHANNEL_RR}},
        {6,
         {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR, SPA_AUDIO_CHANNEL_RL, SPA_AUDIO_CHANNEL_RR,
          SPA_AUDIO_CHANNEL_FC, SPA_AUDIO_CHANNEL_LFE}},
        {8,
         {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR, SPA_AUDIO_CHANNEL_RL, SPA_AUDIO_CHANNEL_RR,
          SPA_AUDIO_CHANNEL_FC, SPA_AUDIO_CHANNEL_LFE, SPA_AUDIO_CHANNEL_SL,
          SPA_AUDIO_CHANNEL_SR}}};
    const auto order = kOrders.find(channels);
    if (order == kOrders.end())
        return false;
    std::copy(order->second.begin(), order->second.end(), info.position);
    return true;
}

std::uint32_t idProperty(const spa_dict* properties, const char* key) {
    const char* value = properties == nullptr ? nullptr : spa_dict_lookup(properties, key);
    return value == nullptr ? SPA_ID_INVALID
                            : static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
}

} // namespace

struct PipeWireStream::Hooks {
    spa_hook stream{};
    spa_hook registry{};
    pw_registry* registryProxy = nullptr;
    // Links of any node: id -> (output node, input node).
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> links;
};

PipeWireStream::PipeWireStream(const StreamFormat& format, const Settings& settings)
    : m_format(format),
      m_frameBytes(bytesPerSample(format.sampleFormat) * static_cast<std::size_t>(format.channels)),
      m_sink(settings.sink), m_renderer(format.rate, m_frameBytes),
      m_connection(settings.startLimit), m_hooks(std::make_unique<Hooks>()) {
    if (format.channels < 1 || format.channels > static_cast<int>(SPA_AUDIO_MAX_CHANNELS) ||
        format.rate <= 0)
        throw OutputError("the sound output cannot play " + describe(format));

    static const pw_registry_events registryEvents = [] {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = [](void* self, std::uint32_t id, std::uint32_t, const char* type,
                           std::uint32_t, const spa_dict* properties) {
            auto* stream = static_cast<PipeWireStream*>(self);
            if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
                const char* name =
                    properties == nullptr ? nullptr : spa_dict_lookup(properties, PW_KEY_NODE_NAME);
                stream->m_nodeNames[id] = name == nullptr ? "" : name;
            } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
                stream->m_hooks->links[id] = {idProperty(properties, PW_KEY_LINK_OUTPUT_NODE),
                                              idProperty(properties, PW_KEY_LINK_INPUT_NODE)};
            }
            stream->m_connection.wake();
        };
        events.global_remove = [](void* self, std::uint32_t id) {
            auto* stream = static_cast<PipeWireStream*>(self);
            stream->m_nodeNames.erase(id);
            stream->m_hooks->links.erase(id);
            stream->m_connection.wake();
        };
        return events;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = [](void* self, pw_stream_state, pw_stream_state state,
                                  const char* error) {
            auto* stream = static_cast<PipeWireStream*>(self);
            if (state == PW_STREAM_STATE_STREAMING) {
                stream->m_streaming = true;
            } else if (state == PW_STREAM_STATE_ERROR) {
                stream->m_failure = error != nullptr ? error : "the stream failed";
            } else if (stream->m_streaming) {
                // Unlinked or destroyed after it played: it is not coming back by itself.
                stream->m_failure = "the stream was stopped by the server";
            }
            stream->m_connection.wake();
        };
        events.add_buffer = [](void* self, pw_buffer*) {
            static_cast<PipeWireStream*>(self)->m_buffers.fetch_add(1, std::memory_order_relaxed);
        };
        events.remove_buffer = [](void* self, pw_buffer*) {
            static_cast<PipeWireStream*>(self)->m_buffers.fetch_sub(1, std::memory_order_relaxed);
        };
        events.process = [](void* self) { static_cast<PipeWireStream*>(self)->process(); };
        return events;
    }();

    const std::string latency =
        std::to_string(settings.latencyFrames) + "/" + std::to_string(format.rate);
    const std::string rate = "1/" + std::to_string(format.rate);
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_NODE_NAME, "Sonmira",
        // The server restores a stream's volume by its application's name; the output checks
        // learn that volume through ALSA's plugin before this stream exists, so this stream
        // goes by the plugin's name for the program, as the libpulse route's does.
        PW_KEY_APP_NAME, pulse::applicationName().c_str(), PW_KEY_NODE_LATENCY, latency.c_str(),
        // The graph runs at the sounds' rate where the server allows it, so nothing resamples.
        PW_KEY_NODE_RATE, rate.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    // The output checks know the program's stream by its process.
    pw_properties_setf(properties, PW_KEY_APP_PROCESS_ID, "%d", static_cast<int>(::getpid()));
    if (!m_sink.empty())
        pw_properties_set(properties, PW_KEY_TARGET_OBJECT, m_sink.c_str());

    spa_audio_info_raw info{};
    info.format = spaFormat(format.sampleFormat);
    info.rate = static_cast<std::uint32_t>(format.rate);
    info.channels = static_cast<std::uint32_t>(format.channels);
    if (!position(format.channels, info))
        info.flags = SPA_AUDIO_FLAG_UNPOSITIONED;
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* parameters[1] = {
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};

    const Clock::time_point deadline = Clock::now() + settings.startLimit;
    std::string failure;
    {
        PipeWireConnection::Lock lock(m_connection);
        m_hooks->registryProxy = pw_core_get_registry(m_connection.core(), PW_VERSION_REGISTRY, 0);
        if (m_hooks->registryProxy != nullptr)
            pw_registry_add_listener(m_hooks->registryProxy, &m_hooks->registry, &registryEvents,
                                     this);
        m_stream = pw_stream_new(m_connection.core(), "Sonmira", properties);
        if (m_stream == nullptr || m_hooks->registryProxy == nullptr)
            failure = "the sound output cannot play " + describe(format) + " (" +
                      std::strerror(errno) + ")";
        else
            pw_stream_add_listener(m_stream, &m_hooks->stream, &streamEvents, this);
        // No volume and no control: the server's own volume for the stream stands.
        const auto flags =
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                         PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_DONT_RECONNECT);
        if (failure.empty() &&
            pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, parameters, 1) < 0)
            failure = "the sound output could not be opened for " + describe(format);
        // Running once the graph has taken buffers, and linked to a sink.
        while (failure.empty()) {
            if (!m_failure.empty() || !m_connection.alive()) {
                failure = "the sound output could not be opened for " + describe(format) + " (" +
                          (m_failure.empty() ? m_connection.error() : m_failure) + ")";
                break;
            }
            if (m_streaming && m_renderer.callbacks() >= 2) {
                m_node = pw_stream_get_node_id(m_stream);
                for (const auto& [id, link] : m_hooks->links)
                    if (link.first == m_node && m_nodeNames.count(link.second) != 0)
                        m_linkedTo = m_nodeNames[link.second];
                if (!m_linkedTo.empty())
                    break;
            }
            if (Clock::now() > deadline) {
                failure = m_streaming ? "the sound server linked the stream to no output"
                                      : "no sound output is available: the sound server takes "
                                        "no samples";
                break;
            }
            m_connection.wait();
        }
        if (failure.empty() && !m_sink.empty() && m_linkedTo != m_sink)
            failure = "the sound server plays the stream to \"" + m_linkedTo + "\", not to \"" +
                      m_sink + "\"";
    }
    if (failure.empty())
        return;
    release();
    throw OutputError(failure);
}

PipeWireStream::~PipeWireStream() {
    release();
}

void PipeWireStream::release() {
    PipeWireConnection::Lock lock(m_connection);
    if (m_stream != nullptr) {
        spa_hook_remove(&m_hooks->stream);
        pw_stream_destroy(m_stream);
        m_stream = nullptr;
    }
    if (m_hooks->registryProxy != nullptr) {
        spa_hook_remove(&m_hooks->registry);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_hooks->registryProxy));
        m_hooks->registryProxy = nullptr;
    }
}

// On the graph's real-time thread, once per cycle: ties the next frame to the clock, then
// fills one buffer. Only copies samples or silence; takes no lock.
void PipeWireStream::process() {
    pw_time time{};
    pw_stream_get_time_n(m_stream, &time, sizeof(time));
    pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream);
    if (buffer == nullptr)
        return;
    spa_data& data = buffer->buffer->datas[0];
    if (data.data == nullptr) {
        pw_stream_queue_buffer(m_stream, buffer);
        return;
    }
    std::int64_t frames = static_cast<std::int64_t>(data.maxsize / m_frameBytes);
    if (buffer->requested != 0)
        frames = std::min(frames, static_cast<std::int64_t>(buffer->requested));

    bool lost = false;
    if (time.rate.denom != 0 && time.now != 0) {
        // The next frame written is heard after the delay to the device and after what the
        // stream and its converter still hold (queued counts frames: see buffer->size below).
        const std::int64_t delayNs = time.delay * 1'000'000'000LL *
                                     static_cast<std::int64_t>(time.rate.num) /
                                     static_cast<std::int64_t>(time.rate.denom);
        std::int64_t heldFrames = static_cast<std::int64_t>(time.queued + time.buffered);
        // A buffer neither free nor queued is the one handed to the graph and not yet played:
        // after a cycle the stream was late for, the last buffer written waits there for the
        // next cycle, which queued does not count.
        const std::int64_t handedOver = m_buffers.load(std::memory_order_relaxed) -
                                        static_cast<std::int64_t>(time.avail_buffers) -
                                        static_cast<std::int64_t>(time.queued_buffers);
        if (handedOver > 0)
            heldFrames += m_lastFrames;
        const std::int64_t origin =
            time.now + delayNs +
            (heldFrames - m_renderer.rendered()) * 1'000'000'000LL / m_format.rate;
        const std::int64_t before = m_origin.load(std::memory_order_relaxed);
        if (before != 0 && origin - before > kLostNs) {
            lost = true;
            m_underruns.fetch_add(1, std::memory_order_relaxed);
        }
        m_origin.store(origin, std::memory_order_release);
    }
    m_renderer.render(static_cast<unsigned char*>(data.data), frames, lost, Clock::now());
    data.chunk->offset = 0;
    data.chunk->stride = static_cast<std::int32_t>(m_frameBytes);
    data.chunk->size = static_cast<std::uint32_t>(static_cast<std::size_t>(frames) * m_frameBytes);
    buffer->size = static_cast<std::uint64_t>(frames);
    m_lastFrames = frames;
    pw_stream_queue_buffer(m_stream, buffer);
    m_connection.wakeFromOtherThread();
}

bool PipeWireStream::alive() const {
    PipeWireConnection::Lock lock(m_connection);
    return m_connection.alive() && m_failure.empty() && m_streaming;
}

bool PipeWireStream::moved() const {
    PipeWireConnection::Lock lock(m_connection);
    for (const auto& [id, link] : m_hooks->links) {
        if (link.first != m_node)
            continue;
        const auto name = m_nodeNames.find(link.second);
        if (name != m_nodeNames.end() && name->second != m_linkedTo)
            return true;
    }
    return false;
}

void PipeWireStream::failIfBroken() const {
    if (!m_connection.alive() || !m_failure.empty() || !m_streaming)
        throw OutputError("the sound output failed while playing (the sound server went away or "
                          "ended the program's stream: " +
                          (m_failure.empty() ? m_connection.error() : m_failure) + ")");
}

void PipeWireStream::waitUntil(const std::function<bool()>& done,
                               Clock::duration stallLimit) const {
    PipeWireConnection::Lock lock(m_connection);
    StallWatch stall(m_renderer, stallLimit, Clock::now());
    for (;;) {
        if (done())
            return;
        failIfBroken();
        stall.check(Clock::now());
        m_connection.wait();
    }
}

PipeWireStream::Clock::time_point PipeWireStream::heardOrigin() const {
    const std::int64_t origin = m_origin.load(std::memory_order_acquire);
    if (origin == 0)
        throw OutputError("the sound server gave no timing for the stream");
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(origin)));
}

} // namespace sonmira::media::pipewire
