// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

struct pw_context;
struct pw_core;
struct pw_loop;
struct pw_thread_loop;

namespace sonmira::media::pipewire {

// The program's connection to the PipeWire daemon for playing: a thread loop, which runs
// the daemon's events on a thread of its own, a context on it and the core. Every call below
// is for the thread that plays.
//
// The loop's lock guards everything the events touch: take it with Lock around any
// libpipewire call, and wait() inside it. Waits end at least every few hundred milliseconds,
// so that a daemon that stopped answering is found by a deadline.
class PipeWireConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the daemon this process's clients reach (PIPEWIRE_REMOTE, else pipewire-0
    // in PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR), never starting one. Throws OutputError
    // naming the reason when none answers by `limit`.
    explicit PipeWireConnection(Clock::duration limit);
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // Whether the sound server the process's clients reach through the PulseAudio protocol
    // is PipeWire's (its PulseAudio service says so), and PipeWire's own daemon answers as
    // well, each within `limit`. Never throws.
    static bool servesAudio(Clock::duration limit);

    class Lock {
    public:
        explicit Lock(const PipeWireConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* m_loop;
    };

    // With the lock held: sleeps until an event calls wake(), or a few hundred milliseconds.
    void wait() const;
    // On the loop's thread: wakes every wait(). From any other thread: has the loop's thread
    // do so (the real-time thread uses this; it takes no lock).
    void wake() const;
    void wakeFromOtherThread() const;
    // Whether the core still talks to the daemon.
    bool alive() const { return m_error.empty(); }
    // The daemon's words for what broke the connection, if anything did.
    const std::string& error() const { return m_error; }
    // Waits until the daemon has handled every request sent so far (and sent every event
    // they cause). Throws OutputError when it does not answer by `limit`.
    void sync(Clock::duration limit);

    pw_core* core() const { return m_core; }

private:
    struct Listener;
    void close();

    pw_thread_loop* m_thread = nullptr;
    pw_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    Listener* m_listener = nullptr;
    // Written on the loop's thread with the loop locked.
    std::string m_error;
    int m_syncSequence = -1;
    int m_doneSequence = -1;
};

} // namespace sonmira::media::pipewire
