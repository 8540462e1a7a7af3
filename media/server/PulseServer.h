// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/server/ServerState.h"

#include <memory>
#include <optional>
#include <string>

namespace sonmira::media::server {

// A connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) that only
// reads: it lists outputs and finds this process's own streams, and never changes a volume,
// a default or a stream. One thread; each call blocks for its round trips.
class PulseServer {
public:
    // The server this process's clients reach (PULSE_SERVER and the usual places); nothing
    // when none answers within `timeoutMs`, as on a machine with plain ALSA. Never starts a
    // server.
    static std::unique_ptr<PulseServer> connect(int timeoutMs = 2000);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // The sinks, the default sink's name, this process's sink inputs and what the
    // stream-restore module keeps for them. `restoreKey` is the key to look up when the
    // process has no stream open yet. Throws std::runtime_error when the server stops
    // answering.
    ServerState read(const std::string& restoreKey);

private:
    struct Loop;
    explicit PulseServer(std::unique_ptr<Loop> loop);

    std::unique_ptr<Loop> m_loop;
};

// The key the stream-restore module files the program's streams under: the ALSA pulse
// plugin names its client "ALSA plug-in [BINARY]", and the module keys streams by that name.
std::string ownRestoreKey();
// The same key for the program run from the file `binary` (its name only).
std::string restoreKeyOf(const std::string& binary);

} // namespace sonmira::media::server
