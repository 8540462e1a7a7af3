// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputRoute.h"
#include "media/Player.h"
#include "media/backend/RouteFollower.h"
#include "media/pipewire/PipeWirePlayer.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/pulse/PulsePlayer.h"

#include <optional>
#include <string>

namespace sonmira::media {

// The player for the route an output resolved to (see resolveOutputRoute()): PortAudio on an
// ALSA device, with no server in between, or the server's own client library, whose timing is
// the server's: PipeWire's own stream API where PipeWire serves, libpulse elsewhere. Until it
// is given a route, the first sound resolves the default output's.
// One thread (the window thread); never throws but as Player says.
class RoutedPlayer : public Player, public RouteFollower {
public:
    void PlayStimulus(const std::string& name) override;
    PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                        const std::string& second) override;

    // The players of the other routes let their last sound play out and close their streams.
    void playTo(const OutputRoute& route) override;
    void reopen() override;
    // The route the next sound takes.
    const OutputRoute& route();

private:
    // The one place a route's kind picks its player.
    Player& playerFor(OutputRoute::Kind kind);

    PortAudioPlayer m_portAudio;
    pulse::PulsePlayer m_server;
    pipewire::PipeWirePlayer m_pipeWire;
    std::optional<OutputRoute> m_route;
};

} // namespace sonmira::media
