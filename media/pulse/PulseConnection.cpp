// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pulse/PulseConnection.h"

#include "media/schedule/StreamFormat.h"

#include <pulse/pulseaudio.h>

namespace sonmira::media::pulse {

namespace {

// Opens a libpulse context on a threaded main loop and gives the playing thread a lock, a wait and
// a wake around it. The constructor connects, then waits under the lock until the context is
// ready, fails or passes its deadline. A timer that renews itself every 200 ms wakes that wait
// even when the server sends nothing. close() serves both the destructor and a failed constructor.
constexpr pa_usec_t kWatchdogUsec = 200 * PA_USEC_PER_MSEC;

} // namespace

PulseConnection::PulseConnection(Clock::duration limit) {
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr)
        throw OutputError("the sound server's client library could not start");
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonmira");
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Sonmira", properties);
    pa_proplist_free(properties);
    if (m_context == nullptr) {
        pa_threaded_mainloop_free(m_loop);
        throw OutputError("the sound server's client library could not start");
    }
    // Every state change wakes the waiting thread, so the loop below re-reads the state as soon as
    // it moves.
    pa_context_set_state_callback(
        m_context, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->wake(); },
        this);
    // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server; the connect is issued before
    // the loop's thread starts, and on failure both objects made so far are released.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0) {
        const std::string reason = pa_strerror(pa_context_errno(m_context));
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
        throw OutputError("no sound server answers (" + reason + ")");
    }
    const Clock::time_point deadline = Clock::now() + limit;
    std::string failure;
    {
        Lock lock(*this);
        // Made under the lock because the loop's thread runs by now; the timer moves itself 200 ms
        // ahead on each firing, so a wait is woken at least about that often.
        m_watchdog = pa_context_rttime_new(
            m_context, pa_rtclock_now() + kWatchdogUsec,
            [](pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
                auto* connection = static_cast<PulseConnection*>(self);
                connection->wake();
                pa_context_rttime_restart(connection->m_context, event,
                                          pa_rtclock_now() + kWatchdogUsec);
            },
            this);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                failure = pa_strerror(pa_context_errno(m_context));
                break;
            }
            // Checked only after a wake, so with a 5 s limit the failure is reported at about 5.2
            // s.
            if (Clock::now() > deadline) {
                failure = "it did not answer in time";
                break;
            }
            wait();
        }
    }
    // Reached only on failure, after the Lock's scope has ended, because close() takes the loop's
    // lock itself and stops the loop with the lock released.
    close();
    throw OutputError("no sound server answers (" + failure + ")");
}

PulseConnection::~PulseConnection() {
    close();
}

void PulseConnection::close() {
    pa_threaded_mainloop_lock(m_loop);
    if (m_watchdog != nullptr)
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_watchdog);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseConnection::serverAnswers(Clock::duration limit) {
    try {
        PulseConnection connection(limit);
        return true;
    } catch (const OutputError&) {
        return false;
    }
}

PulseConnection::Lock::Lock(const PulseConnection& connection) : m_loop(connection.m_loop) {
    pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseConnection::wait() const {
    pa_threaded_mainloop_wait(m_loop);
}

void PulseConnection::wake() const {
    pa_threaded_mainloop_signal(m_loop, 0);
}

bool PulseConnection::alive() const {
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

std::string PulseConnection::lastError() const {
    return pa_strerror(pa_context_errno(m_context));
}

} // namespace sonmira::media::pulse
