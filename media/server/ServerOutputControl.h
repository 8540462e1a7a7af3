// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <functional>
#include <string>

namespace sonmira::media::server {

// OutputControl on the sound server the process's clients reach, read afresh at every call
// (a server that came or went is found). `playTo` hands the chosen device, as the parameter
// file names it, to the player; `alsaDeviceOf` gives the ALSA device the player opens for it;
// `reopen` closes the player's open stream, so that its next sound opens one anew.
class ServerOutputControl : public OutputControl {
public:
    ServerOutputControl(std::function<void(const std::string& device)> playTo,
                        std::function<std::string(const std::string& device)> alsaDeviceOf,
                        std::function<void()> reopen = {});

    void choose(const OutputSettings& settings) override;
    void checkBeforeRun(const OutputSettings& settings) override;
    std::optional<std::string> changedSinceRun() override;
    // The sink the program's stream plays to, or the one a stream would go to when none is
    // open; an ALSA device by its name, with no volume.
    std::optional<OutputFacts> facts() override;

private:
    // The server's state, or nothing when no server answers. With no stream of the program's
    // open yet, `restored` is what a stream to `settings.device` would get as it opens.
    std::optional<ServerState> readServer(const OutputSettings& settings) const;
    // Closes the player's stream when it plays elsewhere than the output `settings` names
    // while that output exists: the server moved it when the output went away, and a sink
    // that came back does not get its streams back. True when it closed it.
    bool reopenIfElsewhere(const OutputSettings& settings, const ServerState& state);

    std::function<void(const std::string&)> m_playTo;
    std::function<std::string(const std::string&)> m_alsaDeviceOf;
    std::function<void()> m_reopen;
    OutputSettings m_run;
};

} // namespace sonmira::media::server
