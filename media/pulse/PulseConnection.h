// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace sonmira::media::pulse {

// The program's connection to the sound server for playing (PulseAudio, or PipeWire's
// PulseAudio service): libpulse's threaded main loop, which runs the server's callbacks on a
// thread of its own, and a context on it. Every call below is for the thread that plays.
//
// The loop's lock guards everything the callbacks touch: take it with Lock around any libpulse
// call, and wait() inside it. A watchdog on the loop wakes waiters every few hundred
// milliseconds, so that a server that stopped answering is found by a deadline.
class PulseConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the server the process's clients reach (PULSE_SERVER and the usual places),
    // never starting one. Throws OutputError naming the reason when none answers by `limit`.
    explicit PulseConnection(Clock::duration limit);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Whether a server answers within `limit`; never throws.
    static bool serverAnswers(Clock::duration limit);

    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    // With the lock held: sleeps until a callback calls wake() (or the watchdog fires).
    void wait() const;
    // From a callback, on the loop's thread: wakes every wait().
    void wake() const;
    // Whether the context still talks to the server.
    bool alive() const;
    // libpulse's words for the last error on this connection.
    std::string lastError() const;

    pa_context* context() const { return m_context; }

private:
    void close();

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_watchdog = nullptr;
};

} // namespace sonmira::media::pulse
