// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/PulseServer.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace sonmira::media::server {

namespace {

Volume volumeOf(const pa_cvolume& volume, int muted) {
    Volume result;
    result.muted = muted != 0;
    for (std::uint8_t i = 0; i < volume.channels; ++i)
        result.channels.push_back(volume.values[i]);
    return result;
}

std::string property(const pa_proplist* list, const char* key) {
    const char* value = list == nullptr ? nullptr : pa_proplist_gets(list, key);
    return value == nullptr ? std::string() : value;
}

} // namespace

struct PulseServer::Loop {
    pa_mainloop* mainloop = pa_mainloop_new();
    pa_context* context = nullptr;

    ~Loop() {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(mainloop);
    }

    // Runs the loop until the operation is done; callbacks have filled in its results.
    void wait(pa_operation* operation) {
        if (operation == nullptr)
            throw std::runtime_error(std::string("the sound server refused a request: ") +
                                     pa_strerror(pa_context_errno(context)));
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (pa_mainloop_iterate(mainloop, 1, nullptr) < 0 ||
                !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
                pa_operation_cancel(operation);
                pa_operation_unref(operation);
                throw std::runtime_error("the sound server stopped answering");
            }
        }
        pa_operation_unref(operation);
    }
};

PulseServer::PulseServer(std::unique_ptr<Loop> loop) : m_loop(std::move(loop)) {}
PulseServer::~PulseServer() = default;

std::unique_ptr<PulseServer> PulseServer::connect(int timeoutMs) {
    auto loop = std::make_unique<Loop>();
    pa_proplist* properties = pa_proplist_new();
    // Says in the server's lists what this client is; it opens no stream.
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonmira output check");
    loop->context = pa_context_new_with_proplist(pa_mainloop_get_api(loop->mainloop),
                                                 "Sonmira output check", properties);
    pa_proplist_free(properties);
    if (loop->context == nullptr ||
        pa_context_connect(loop->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(loop->context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > limit)
            return nullptr;
        pa_mainloop_iterate(loop->mainloop, 0, nullptr);
        if (pa_context_get_state(loop->context) != PA_CONTEXT_READY)
            ::usleep(1000);
    }
    return std::unique_ptr<PulseServer>(new PulseServer(std::move(loop)));
}

ServerState PulseServer::read(const std::string& restoreKey) {
    ServerState state;
    pa_context* context = m_loop->context;

    m_loop->wait(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* user) {
            if (info != nullptr && info->default_sink_name != nullptr)
                static_cast<ServerState*>(user)->defaultSink = info->default_sink_name;
        },
        &state));

    m_loop->wait(pa_context_get_sink_info_list(
        context,
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            if (eol != 0 || info == nullptr)
                return;
            Sink sink;
            sink.name = info->name;
            sink.description = info->description == nullptr ? "" : info->description;
            sink.rate = static_cast<std::int32_t>(info->sample_spec.rate);
            sink.channels = info->sample_spec.channels;
            sink.sampleFormat = pa_sample_format_to_string(info->sample_spec.format);
            sink.volume = volumeOf(info->volume, info->mute);
            static_cast<ServerState*>(user)->sinks.push_back(std::move(sink));
        },
        &state));

    struct Streams {
        std::vector<OwnStream> streams;
        std::vector<std::uint32_t> sinkIndices;
    } found;
    m_loop->wait(pa_context_get_sink_input_info_list(
        context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* user) {
            if (eol != 0 || info == nullptr)
                return;
            if (property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) !=
                std::to_string(::getpid()))
                return;
            auto& into = *static_cast<Streams*>(user);
            OwnStream stream;
            stream.index = info->index;
            stream.volume = volumeOf(info->volume, info->mute);
            stream.restoreKey = property(info->proplist, "module-stream-restore.id");
            into.streams.push_back(std::move(stream));
            into.sinkIndices.push_back(info->sink);
        },
        &found));
    // Sink inputs name their sink by index; the experiment names it by name.
    struct SinkName {
        std::string name;
    };
    for (std::size_t i = 0; i < found.streams.size(); ++i) {
        SinkName name;
        m_loop->wait(pa_context_get_sink_info_by_index(
            context, found.sinkIndices[i],
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                if (eol == 0 && info != nullptr)
                    static_cast<SinkName*>(user)->name = info->name;
            },
            &name));
        found.streams[i].sink = name.name;
    }
    state.ownStreams = std::move(found.streams);

    // What the stream-restore module will give the next stream the program opens.
    struct Restore {
        std::string key;
        std::optional<RestoredVolume> found;
    } restore{state.ownStreams.empty() || state.ownStreams.front().restoreKey.empty()
                  ? restoreKey
                  : state.ownStreams.front().restoreKey,
              std::nullopt};
    pa_operation* readRestore = pa_ext_stream_restore_read(
        context,
        [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* user) {
            auto& into = *static_cast<Restore*>(user);
            if (eol != 0 || info == nullptr || info->name == nullptr || into.key != info->name)
                return;
            if (!pa_cvolume_valid(&info->volume) && info->mute == 0)
                return;
            RestoredVolume restored{into.key, volumeOf(info->volume, info->mute)};
            if (!pa_cvolume_valid(&info->volume))
                restored.volume.channels.clear();
            into.found = std::move(restored);
        },
        &restore);
    // A server without the module keeps nothing to restore.
    if (readRestore != nullptr)
        m_loop->wait(readRestore);
    state.restored = std::move(restore.found);
    return state;
}

std::string ownRestoreKey() {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    return restoreKeyOf(error ? std::string() : binary.filename().string());
}

std::string restoreKeyOf(const std::string& binary) {
    return "sink-input-by-application-name:ALSA plug-in" +
           (binary.empty() ? "" : " [" + binary + "]");
}

} // namespace sonmira::media::server
