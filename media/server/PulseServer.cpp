// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/PulseServer.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

namespace sonmira::media::server {

namespace {

// Copies only the values of the channels the volume uses; any nonzero mute counts as muted.
Volume volumeOf(const pa_cvolume& volume, int muted) {
    Volume result;
    result.muted = muted != 0;
    for (std::uint8_t i = 0; i < volume.channels; ++i)
        result.channels.push_back(volume.values[i]);
    return result;
}

// A null list or a missing key gives an empty string.
std::string property(const pa_proplist* list, const char* key) {
    const char* value = list == nullptr ? nullptr : pa_proplist_gets(list, key);
    return value == nullptr ? std::string() : value;
}

bool isOwn(const pa_sink_input_info& info) {
    // Own means the stream's process id property equals this process's; a stream without that
    // property is never own.
    return property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) == std::to_string(::getpid());
}

// Whole seconds when the timeout divides by 1000: 5000 reads "5 s)", 2500 reads "2500 ms)".
std::string notAnswering(int timeoutMs) {
    return "the sound server does not answer (no reply within " +
           (timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s)"
                                  : std::to_string(timeoutMs) + " ms)");
}

// The items of one listing, handed to `each` on the loop's thread; `failed` when the server
// answered the listing with an error instead of its end.
template <typename Info> struct Listing {
    std::function<void(const Info&)> each;
    bool failed = false;
};

// An eol below zero is the server's error, zero an item, above zero the listing's end, which needs
// nothing here.
template <typename Info> void onItem(pa_context*, const Info* info, int eol, void* user) {
    auto& listing = *static_cast<Listing<Info>*>(user);
    if (eol < 0)
        listing.failed = true;
    else if (eol == 0 && info != nullptr)
        listing.each(*info);
}

} // namespace

struct PulseServer::Loop {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    // How long each wait on the server may last, in ms.
    int timeoutMs = kServerDeadlineMs;
    bool broken = false; // a deadline passed: what the server sends later is not waited for

    // Written and read on the loop's thread, or with the loop locked.
    std::optional<std::uint32_t> watchedSink;
    bool muting = false;
    // Other streams playing on the watched sink since the last takeSeenOthers(), each stream index
    // once.
    std::vector<OtherStream> seen;
    // The streams this program asked to mute, so that only those are unmuted again.
    std::set<std::uint32_t> muted;
    // Sink index to name, filled by read(); events name their sink by index only.
    std::map<std::uint32_t, std::string> sinkNames;

    ~Loop() {
        // The loop's thread is stopped before the context goes, so no callback runs on a freed
        // context; the mainloop is freed last.
        if (mainloop != nullptr)
            pa_threaded_mainloop_stop(mainloop);
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop != nullptr)
            pa_threaded_mainloop_free(mainloop);
    }

    void signal() { pa_threaded_mainloop_signal(mainloop, 0); }

    std::string serverError() const { return pa_strerror(pa_context_errno(context)); }

    // A request the server answered with a failure, in the server's own words.
    ServerFailure couldNot(const std::string& what) const {
        return ServerFailure("the sound server could not " + what + ": " + serverError());
    }

    // With the loop locked: waits until `done` holds, the connection fails or the deadline
    // passes. Throws ServerFailure for the last two.
    void waitUntil(const std::function<bool()>& done) {
        // After one missed deadline or a broken connection every wait fails at once, without
        // waiting out the timeout again.
        if (broken)
            throw ServerFailure(notAnswering(timeoutMs));
        struct Timer {
            Loop* loop;
            bool fired = false;
        } timer{this};
        // A one-off timer on the loop's thread, timeoutMs from now, that marks the wait as run out
        // and wakes it.
        pa_time_event* event = pa_context_rttime_new(
            context, pa_rtclock_now() + static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
                auto& fired = *static_cast<Timer*>(user);
                fired.fired = true;
                fired.loop->signal();
            },
            &timer);
        // pa_threaded_mainloop_wait() lets go of the lock while it sleeps; the state callback, an
        // operation's callback or the timer wakes it to check again.
        while (!done() && !timer.fired && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_threaded_mainloop_wait(mainloop);
        // The timer is freed before the stack Timer it points to goes out of scope.
        pa_threaded_mainloop_get_api(mainloop)->time_free(event);
        // Checked again so that an answer arriving together with the deadline still counts as
        // success.
        if (done())
            return;
        broken = true;
        // A timeout names the limit; otherwise the connection failed and the server's error is
        // given.
        if (timer.fired)
            throw ServerFailure(notAnswering(timeoutMs));
        throw ServerFailure("the sound server does not answer: " + serverError());
    }

    // With the loop locked: waits for the request `operation` to be answered.
    void wait(pa_operation* operation) {
        // A request that could not be sent: with the connection gone the loop is marked broken;
        // otherwise only this request was refused.
        if (operation == nullptr) {
            broken = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
            if (broken)
                throw ServerFailure("the sound server does not answer (the connection to it "
                                    "broke off)");
            throw ServerFailure("the sound server refused a request: " + serverError());
        }
        pa_operation_set_state_callback(
            operation, [](pa_operation*, void* user) { static_cast<Loop*>(user)->signal(); }, this);
        try {
            waitUntil(
                [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        } catch (const ServerFailure&) {
            // Cancelled so that a late answer no longer calls a callback whose data lives in the
            // caller's frame.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            throw;
        }
        pa_operation_unref(operation);
    }

    template <typename Info>
    void list(pa_operation* operation, Listing<Info>& listing, const char* what) {
        // The listing's failure is known only once the request is done, so it is checked after the
        // wait.
        wait(operation);
        if (listing.failed)
            throw couldNot(std::string("list its ") + what);
    }

    // On the loop's thread, or with it locked: one sink input as the server shows it now.
    void note(const pa_sink_input_info& info) {
        // Nothing is noted unless a sink is watched and the stream is on it, plays and is not this
        // program's.
        if (!watchedSink || info.sink != *watchedSink || info.corked != 0 || isOwn(info))
            return;
        // Each stream index is noted once, with its sink's name, application, process id and mute
        // as first seen.
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const OtherStream& s) { return s.index == info.index; }))
            seen.push_back({info.index, sinkNames[info.sink],
                            property(info.proplist, PA_PROP_APPLICATION_NAME),
                            property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID), false,
                            info.mute != 0});
        // Only a stream not yet muted is muted, so muted holds only those this program muted.
        if (!muting || info.mute != 0)
            return;
        muted.insert(info.index);
        // The request's answer is not waited for: a stream that went meanwhile needs none.
        if (pa_operation* operation =
                pa_context_set_sink_input_mute(context, info.index, 1, nullptr, nullptr))
            pa_operation_unref(operation);
    }

    // Runs on the loop's thread for each subscribed event; only new or changed sink inputs, while
    // a sink is watched, lead to a request whose answer goes to note().
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* user) {
        auto& loop = *static_cast<Loop*>(user);
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT ||
            kind == PA_SUBSCRIPTION_EVENT_REMOVE || !loop.watchedSink)
            return;
        pa_operation* operation = pa_context_get_sink_input_info(
            context, index,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* into) {
                if (eol == 0 && info != nullptr)
                    static_cast<Loop*>(into)->note(*info);
            },
            &loop);
        if (operation != nullptr)
            pa_operation_unref(operation);
    }
};

namespace {

// Holds the loop's lock for a scope.
class Locked {
public:
    // Holds the loop's lock for the scope, so the loop thread's callbacks and these calls never
    // run together.
    explicit Locked(pa_threaded_mainloop* mainloop) : m_mainloop(mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_mainloop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

} // namespace

PulseServer::PulseServer(std::unique_ptr<Loop> loop) : m_loop(std::move(loop)) {}
PulseServer::~PulseServer() = default;

// Null when no server answers: connecting fails, or the context is not ready or the subscription
// is not answered within timeoutMs; failures setting up this side throw.
std::unique_ptr<PulseServer> PulseServer::connect(int timeoutMs) {
    auto loop = std::make_unique<Loop>();
    loop->timeoutMs = timeoutMs;
    loop->mainloop = pa_threaded_mainloop_new();
    if (loop->mainloop == nullptr)
        throw ServerFailure("cannot set up a connection to the sound server: out of memory");
    pa_proplist* properties = pa_proplist_new();
    // Says in the server's lists what this client is; it opens no stream.
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonmira output check");
    loop->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop->mainloop),
                                                 "Sonmira output check", properties);
    pa_proplist_free(properties);
    if (loop->context == nullptr)
        throw ServerFailure("cannot set up a connection to the sound server: out of memory");
    // Every state change wakes waitUntil() to check for READY or failure.
    pa_context_set_state_callback(
        loop->context, [](pa_context*, void* user) { static_cast<Loop*>(user)->signal(); },
        loop.get());
    // Set before any subscription, so the first events already reach onEvent().
    pa_context_set_subscribe_callback(loop->context, &Loop::onEvent, loop.get());

    // Held from before the thread starts; the loop's callbacks run only while waitUntil() sleeps
    // with the lock let go.
    const Locked locked(loop->mainloop);
    // With PA_CONTEXT_NOAUTOSPAWN a server that is not running is not started for the check.
    if (pa_context_connect(loop->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(loop->mainloop) < 0)
        throw ServerFailure("cannot start the thread that talks to the sound server");
    try {
        pa_context* context = loop->context;
        loop->waitUntil([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
        // Stream events from the start: a run's watch must not miss one.
        loop->wait(
            pa_context_subscribe(loop->context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    } catch (const ServerFailure&) {
        return nullptr;
    }
    return std::unique_ptr<PulseServer>(new PulseServer(std::move(loop)));
}

// All requests run under one lock, one after another, each answered before the next: server info,
// sinks, sink inputs, then the kept volume.
ServerState PulseServer::read(const std::string& restoreKey) {
    ServerState state;
    Loop& loop = *m_loop;
    pa_context* context = loop.context;
    const Locked locked(loop.mainloop);

    struct ServerInfo {
        Loop* loop;
        std::string defaultSink;
        bool answered = false;
    } server{&loop, {}, false};
    loop.wait(pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto& into = *static_cast<ServerInfo*>(user);
            // A null info is the server's failure to answer; a server with no default sink leaves
            // the name empty.
            into.answered = info != nullptr;
            if (info != nullptr && info->default_sink_name != nullptr)
                into.defaultSink = info->default_sink_name;
        },
        &server));
    if (!server.answered)
        throw loop.couldNot("tell its default output");
    state.defaultSink = std::move(server.defaultSink);

    Listing<pa_sink_info> sinks{[&](const pa_sink_info& info) {
        Sink sink;
        sink.index = info.index;
        sink.name = info.name;
        sink.description = info.description == nullptr ? "" : info.description;
        sink.rate = static_cast<std::int32_t>(info.sample_spec.rate);
        sink.channels = info.sample_spec.channels;
        // The server's name of the sample format, such as "s16le".
        sink.sampleFormat = pa_sample_format_to_string(info.sample_spec.format);
        sink.volume = volumeOf(info.volume, info.mute);
        state.sinks.push_back(std::move(sink));
    }};
    loop.list(pa_context_get_sink_info_list(context, &onItem<pa_sink_info>, &sinks), sinks,
              "outputs");
    // Sink inputs name their sink by index; the experiment names it by name.
    for (const Sink& sink : state.sinks)
        loop.sinkNames[sink.index] = sink.name;
    // An index not among the listed sinks gives an empty name.
    const auto sinkName = [&](std::uint32_t index) {
        const auto found = loop.sinkNames.find(index);
        return found == loop.sinkNames.end() ? std::string() : found->second;
    };

    Listing<pa_sink_input_info> inputs{[&](const pa_sink_input_info& info) {
        // Other streams are kept with their corked state, playing or not, and also handed to
        // note() so that a watch in progress sees them.
        if (!isOwn(info)) {
            state.otherStreams.push_back({info.index, sinkName(info.sink),
                                          property(info.proplist, PA_PROP_APPLICATION_NAME),
                                          property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID),
                                          info.corked != 0, info.mute != 0});
            loop.note(info);
            return;
        }
        OwnStream stream;
        stream.index = info.index;
        stream.sink = sinkName(info.sink);
        stream.volume = volumeOf(info.volume, info.mute);
        // The key under which the stream-restore module keeps this stream's volume; empty when the
        // property is missing.
        stream.restoreKey = property(info.proplist, "module-stream-restore.id");
        state.ownStreams.push_back(std::move(stream));
    }};
    loop.list(pa_context_get_sink_input_info_list(context, &onItem<pa_sink_input_info>, &inputs),
              inputs, "streams");

    // What the stream-restore module will give the next stream the program opens.
    const std::string key = state.ownStreams.empty() || state.ownStreams.front().restoreKey.empty()
                                ? restoreKey
                                : state.ownStreams.front().restoreKey;
    Listing<pa_ext_stream_restore_info> restore{[&](const pa_ext_stream_restore_info& info) {
        // Only the entry under `key` counts; one with neither a valid volume nor mute keeps
        // nothing and is skipped.
        if (info.name == nullptr || key != info.name)
            return;
        if (!pa_cvolume_valid(&info.volume) && info.mute == 0)
            return;
        RestoredVolume restored{key, volumeOf(info.volume, info.mute)};
        // A kept mute without a valid volume is reported with no channels.
        if (!pa_cvolume_valid(&info.volume))
            restored.volume.channels.clear();
        state.restored = std::move(restored);
    }};
    loop.wait(pa_ext_stream_restore_read(context, &onItem<pa_ext_stream_restore_info>, &restore));
    // A server without the module keeps nothing to restore.
    if (restore.failed && pa_context_errno(context) != PA_ERR_NOEXTENSION)
        throw loop.couldNot("tell the volumes it keeps");
    return state;
}

void PulseServer::watchOthers(std::uint32_t sinkIndex, bool mute) {
    Loop& loop = *m_loop;
    const Locked locked(loop.mainloop);
    // Set before the listing, under the same lock, so that no event between the two is lost and
    // the streams the listing finds are noted and, with `mute`, muted.
    loop.watchedSink = sinkIndex;
    loop.muting = mute;
    // Those playing now, which no event will tell of.
    Listing<pa_sink_input_info> inputs{[&](const pa_sink_input_info& info) { loop.note(info); }};
    loop.list(
        pa_context_get_sink_input_info_list(loop.context, &onItem<pa_sink_input_info>, &inputs),
        inputs, "streams");
}

std::vector<OtherStream> PulseServer::takeSeenOthers() {
    const Locked locked(m_loop->mainloop);
    // Hands over what was seen and starts afresh.
    return std::exchange(m_loop->seen, {});
}

std::set<std::uint32_t> PulseServer::stopMuting() {
    const Locked locked(m_loop->mainloop);
    // From here no stream is muted; those muted so far are handed back for unmute().
    m_loop->muting = false;
    return std::exchange(m_loop->muted, {});
}

void PulseServer::unmute(const std::set<std::uint32_t>& streams) {
    Loop& loop = *m_loop;
    const Locked locked(loop.mainloop);
    // Each request is waited for in turn; a stream that has gone (PA_ERR_NOENTITY) needs no
    // unmuting and is passed over.
    for (std::uint32_t index : streams) {
        struct Done {
            bool failed = false;
        } done;
        loop.wait(pa_context_set_sink_input_mute(
            loop.context, index, 0,
            [](pa_context*, int success, void* user) {
                // The server answers success 0 when it could not unmute.
                static_cast<Done*>(user)->failed = success == 0;
            },
            &done));
        if (done.failed && pa_context_errno(loop.context) != PA_ERR_NOENTITY)
            throw loop.couldNot("unmute a stream");
    }
}

std::string ownRestoreKey() {
    std::error_code error;
    // The running program's file, read through the /proc link; on failure the key goes without a
    // name.
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    return restoreKeyOf(error ? std::string() : binary.filename().string());
}

std::string restoreKeyOf(const std::string& binary) {
    // With binary "sonmira" the key is "sink-input-by-application-name:ALSA plug-in [sonmira]"; an
    // empty name leaves the bracket out.
    return "sink-input-by-application-name:ALSA plug-in" +
           (binary.empty() ? "" : " [" + binary + "]");
}

} // namespace sonmira::media::server
