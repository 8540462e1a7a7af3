// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sonmira::media::server {

class PulseServer;

// OutputControl on the sound server the process's clients reach, read afresh at every call.
// choose() and checkBeforeRun() connect anew (a server that came or went is found); the
// connection checkBeforeRun() makes serves the whole run and watches the other programs'
// streams on its output between the checks. It checks only: which player plays and how it
// reaches the server is the owner's (media/backend/RoutedOutput), which asks
// ownStreamElsewhere() and reopens its player itself.
class ServerOutputControl : public OutputControl {
public:
    ServerOutputControl();
    // Unmutes what a run left muted.
    ~ServerOutputControl() override;
    ServerOutputControl(const ServerOutputControl&) = delete;
    ServerOutputControl& operator=(const ServerOutputControl&) = delete;

    void choose(const OutputSettings& settings) override;
    void checkBeforeRun(const OutputSettings& settings) override;
    std::optional<std::string> changedSinceRun() override;
    // The sink the program's stream plays to, or the one a stream would go to when none is
    // open; an ALSA device by its name, with no volume.
    std::optional<OutputFacts> facts() override;
    std::vector<std::string> othersPlayed() override;
    void endRun() override;

    // Whether the program's stream plays elsewhere than the output `settings` names while that
    // output exists: the server moved it when the output went away, and a sink that came back
    // does not get its streams back. The player's stream is then to be reopened. False when no
    // server answers or it cannot be read. Never throws.
    bool ownStreamElsewhere(const OutputSettings& settings);

private:
    // The server's state, or nothing when no server answers. With no stream of the program's
    // open yet, `restored` is what a stream to `settings.device` would get as it opens.
    // Throws ServerFailure, and connects anew at the next call.
    std::optional<ServerState> readServer(const OutputSettings& settings);
    std::optional<ServerState> readFrom(PulseServer& server, const OutputSettings& settings) const;
    // The connection, made when there is none; null when no server answers.
    PulseServer* connection();
    // Forgets the connection, keeping what it muted to be unmuted by the next one.
    void dropConnection();
    // Moves the streams the connection saw since the last call into m_sinceCheck.
    void collectSeen();
    std::optional<std::string> runChange();

    std::unique_ptr<PulseServer> m_server;
    // The run's: whether a server answered its check, and its sink.
    bool m_runOnServer = false;
    std::string m_runSink;
    // Other streams that played on the run's sink: since the last check, and at it.
    std::vector<OtherStream> m_sinceCheck;
    std::vector<OtherStream> m_atCheck;
    // Streams muted for a run that a server that stopped answering could not unmute yet.
    std::set<std::uint32_t> m_toUnmute;

    OutputSettings m_run;
};

} // namespace sonmira::media::server
