// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/MediaError.h"
#include "media/server/ServerState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonmira::media::server {

// How long any one wait on the server may take: the check in the break must never hold the
// test window for long, and a server that answers at all answers within milliseconds.
inline constexpr int kServerDeadlineMs = 2000;

// The server refused a request or did not answer one in time. The message says which, with
// the server's own reason.
class ServerFailure : public MediaError {
public:
    using MediaError::MediaError;
};

// A connection to the sound server (PulseAudio, or PipeWire's PulseAudio service). It reads
// the outputs and the streams, and changes nothing but the mute of other programs' streams
// when told to (watchOthers) and back. The server's events are handled on a thread of the
// connection's own; every call is made from one other thread and blocks for its round trips,
// each at most kServerDeadlineMs.
class PulseServer {
public:
    // The server this process's clients reach (PULSE_SERVER and the usual places); nothing
    // when none answers within `timeoutMs`, as on a machine with plain ALSA. Never starts a
    // server. Throws ServerFailure when the connection cannot even be set up here.
    static std::unique_ptr<PulseServer> connect(int timeoutMs = kServerDeadlineMs);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // The sinks, the default sink's name, this process's sink inputs and every other, and
    // what the stream-restore module keeps for this process's. `restoreKey` is the key to
    // look up when the process has no stream open yet. Throws ServerFailure; after that the
    // connection is of no more use.
    ServerState read(const std::string& restoreKey);

    // From now on, every stream of another process that plays (is not corked) on the sink
    // with `sinkIndex` is noted for takeSeenOthers() as soon as the server tells of it, also
    // between two calls. With `mute`, each such stream that is not muted is muted at once,
    // those playing now included. Throws ServerFailure.
    void watchOthers(std::uint32_t sinkIndex, bool mute);
    // The streams noted since the last call, each once, in the order seen.
    std::vector<OtherStream> takeSeenOthers();
    // The streams watchOthers() muted; it mutes no more after this call. The caller unmutes
    // them with unmute().
    std::set<std::uint32_t> stopMuting();
    // Unmutes `streams`; one that is gone meanwhile needs nothing. Throws ServerFailure.
    void unmute(const std::set<std::uint32_t>& streams);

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
