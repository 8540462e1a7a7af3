// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sonmira::media::server {

class PulseServer;

// OutputControl on the sound server the process's clients reach, read afresh at every call.
// choose() and checkBeforeRun() connect anew (a server that came or went is found); the
// connection checkBeforeRun() makes serves the whole run and watches the other programs'
// streams on its output between the checks. `playTo` hands the chosen device, as the parameter
// file names it, to the player; `alsaDeviceOf` gives the ALSA device the player opens for it;
// `reopen` closes the player's open stream, so that its next sound opens one anew.
class ServerOutputControl : public OutputControl {
public:
    ServerOutputControl(std::function<void(const std::string& device)> playTo,
                        std::function<std::string(const std::string& device)> alsaDeviceOf,
                        std::function<void()> reopen = {});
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

private:
    // The server's state, or nothing when no server answers. With no stream of the program's
    // open yet, `restored` is what a stream to `settings.device` would get as it opens.
    // Throws ServerFailure, and connects anew at the next call.
    std::optional<ServerState> readServer(const OutputSettings& settings);
    // Closes the player's stream when it plays elsewhere than the output `settings` names
    // while that output exists: the server moved it when the output went away, and a sink
    // that came back does not get its streams back. True when it closed it.
    bool reopenIfElsewhere(const OutputSettings& settings, const ServerState& state);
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

    std::function<void(const std::string&)> m_playTo;
    std::function<std::string(const std::string&)> m_alsaDeviceOf;
    std::function<void()> m_reopen;
    OutputSettings m_run;
};

} // namespace sonmira::media::server
