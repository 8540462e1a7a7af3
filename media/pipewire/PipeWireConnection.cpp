// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pipewire/PipeWireConnection.h"

#include "media/schedule/StreamFormat.h"

#include <pipewire/pipewire.h>
#include <pulse/pulseaudio.h>

#include <cstring>
#include <mutex>

namespace sonmira::media::pipewire {

namespace {

using Clock = PipeWireConnection::Clock;

// Longest single wait(): with no event at all, the waiting thread still wakes this often, so the
// deadline checks in sync() and in callers' loops run and overshoot a deadline by at most about
// 200 ms.
constexpr auto kWakeAtLeastEvery = std::chrono::milliseconds(200);

// pw_init runs once per process, however many connections are made, including the short-lived one
// servesAudio builds.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// pw_thread_loop_get_time takes its timeout as a nanosecond count, so durations are converted
// here.
std::int64_t nanoseconds(Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
}

// Whether the server that answers the PulseAudio protocol names itself PipeWire's, asked on a
// main loop of its own that is run here until the answer or `limit`.
bool pulseServerIsPipeWire(Clock::duration limit) {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Sonmira");
    struct Answer {
        bool arrived = false;
        bool pipeWire = false;
    } answer;
    // Server info is requested only once, on the first pass that finds the context READY; later
    // passes only run the loop until the callback sets `arrived`.
    bool asked = false;
    if (context != nullptr &&
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!answer.arrived && Clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            // A context that has failed or terminated will never answer, so the loop ends and the
            // result stays false.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                pa_operation* info = pa_context_get_server_info(
                    context,
                    [](pa_context*, const pa_server_info* server, void* user) {
                        auto* result = static_cast<Answer*>(user);
                        result->arrived = true;
                        result->pipeWire = server != nullptr && server->server_name != nullptr &&
                                           std::strstr(server->server_name, "PipeWire") != nullptr;
                    },
                    &answer);
                // No operation means no callback will come, so the answer stays false.
                if (info == nullptr)
                    break;
                // Dropping this reference does not cancel the request: the callback still runs
                // when the loop dispatches its reply.
                pa_operation_unref(info);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // The poll timeout is the time left in microseconds, clamped to 0..100000, so the
            // deadline is rechecked at least every 100 ms (350 ms left polls for 100000 µs, a
            // passed deadline polls for 0).
            if (pa_mainloop_prepare(loop, static_cast<int>(std::max<std::int64_t>(
                                              0, std::min<std::int64_t>(left.count(), 100000)))) <
                    0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // The main loop is freed after the context, which was created on its API.
    pa_mainloop_free(loop);
    return answer.pipeWire;
}

} // namespace

struct PipeWireConnection::Listener {
    spa_hook core{};
};

PipeWireConnection::PipeWireConnection(Clock::duration limit) {
    initialiseLibrary();
    m_thread = pw_thread_loop_new("sonmira-pipewire", nullptr);
    if (m_thread == nullptr)
        throw OutputError("the PipeWire client library cannot start its thread");
    m_loop = pw_thread_loop_get_loop(m_thread);
    // The hook lives on the heap so its address stays fixed while the core holds it.
    m_listener = new Listener;
    // close() tears down only what is non-null, so it handles this half-built state.
    if (pw_thread_loop_start(m_thread) < 0) {
        close();
        throw OutputError("the PipeWire client library cannot start its thread");
    }
    // One events table serves every connection; each registration passes `this`, which the
    // callbacks cast back.
    static const pw_core_events events = [] {
        pw_core_events value{};
        value.version = PW_VERSION_CORE_EVENTS;
        value.done = [](void* self, std::uint32_t id, int sequence) {
            auto* connection = static_cast<PipeWireConnection*>(self);
            if (id == PW_ID_CORE) {
                // sync() waits until this matches the sequence it sent.
                connection->m_doneSequence = sequence;
                connection->wake();
            }
        };
        value.error = [](void* self, std::uint32_t id, int, int result, const char* message) {
            auto* connection = static_cast<PipeWireConnection*>(self);
            // Only the core's own errors end the connection; a stream's come to the stream.
            if (id == PW_ID_CORE && result == -EPIPE) {
                connection->m_error = message != nullptr && *message != '\0'
                                          ? message
                                          : "the PipeWire server went away";
                connection->wake();
            }
        };
        return value;
    }();
    {
        // The loop's thread is already running and may dispatch events, so the context and core
        // are made under its lock.
        Lock lock(*this);
        // The real-time client configuration: the thread that renders runs at the priority
        // the system grants audio.
        m_context = pw_context_new(
            m_loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (m_context != nullptr)
            m_core = pw_context_connect(m_context, nullptr, 0);
        if (m_core != nullptr)
            pw_core_add_listener(m_core, &m_listener->core, &events, this);
    }
    if (m_core == nullptr) {
        // errno is saved before close(), whose calls may overwrite it.
        const int reason = errno;
        close();
        throw OutputError(std::string("no PipeWire server answers (") + std::strerror(reason) +
                          ")");
    }
    try {
        // A core object alone does not prove a daemon answers; one round trip does.
        sync(limit);
    } catch (const OutputError&) {
        close();
        throw;
    }
}

PipeWireConnection::~PipeWireConnection() {
    close();
}

// The thread is stopped first so no callback runs during teardown, and the hook is removed before
// the core goes. A second call does nothing, since every pointer is nulled.
void PipeWireConnection::close() {
    if (m_thread != nullptr)
        pw_thread_loop_stop(m_thread);
    if (m_core != nullptr) {
        spa_hook_remove(&m_listener->core);
        pw_core_disconnect(m_core);
    }
    if (m_context != nullptr)
        pw_context_destroy(m_context);
    if (m_thread != nullptr)
        pw_thread_loop_destroy(m_thread);
    delete m_listener;
    m_listener = nullptr;
    m_core = nullptr;
    m_context = nullptr;
    m_thread = nullptr;
}

bool PipeWireConnection::servesAudio(Clock::duration limit) {
    if (!pulseServerIsPipeWire(limit))
        return false;
    try {
        // Built and dropped at once: only whether the constructor throws matters.
        PipeWireConnection connection(limit);
        return true;
    } catch (const OutputError&) {
        return false;
    }
}

PipeWireConnection::Lock::Lock(const PipeWireConnection& connection) : m_loop(connection.m_thread) {
    pw_thread_loop_lock(m_loop);
}

PipeWireConnection::Lock::~Lock() {
    pw_thread_loop_unlock(m_loop);
}

void PipeWireConnection::wait() const {
    timespec deadline{};
    pw_thread_loop_get_time(m_thread, &deadline, nanoseconds(kWakeAtLeastEvery));
    // Releases the loop lock while sleeping and takes it back before returning.
    pw_thread_loop_timed_wait_full(m_thread, &deadline);
}

void PipeWireConnection::wake() const {
    pw_thread_loop_signal(m_thread, false);
}

void PipeWireConnection::wakeFromOtherThread() const {
    // The callback runs later on the loop's thread, where wake() may signal; the caller does not
    // block (last argument false).
    pw_loop_invoke(
        m_loop,
        [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* self) {
            static_cast<const PipeWireConnection*>(self)->wake();
            return 0;
        },
        0, nullptr, 0, false, const_cast<PipeWireConnection*>(this));
}

void PipeWireConnection::sync(Clock::duration limit) {
    Lock lock(*this);
    // pw_core_sync returns the sequence the matching done event will carry.
    m_syncSequence = pw_core_sync(m_core, PW_ID_CORE, m_syncSequence);
    const Clock::time_point deadline = Clock::now() + limit;
    while (m_doneSequence != m_syncSequence) {
        if (!alive())
            throw OutputError("the PipeWire server went away (" + m_error + ")");
        if (Clock::now() > deadline)
            throw OutputError(
                "the PipeWire server does not answer (no reply within " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
                " ms)");
        // Each round wakes on an event or after at most 200 ms, so the checks above run at least
        // that often.
        wait();
    }
}

} // namespace sonmira::media::pipewire
