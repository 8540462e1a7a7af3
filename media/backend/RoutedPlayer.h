// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/pipewire/PipeWirePlayer.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/pulse/PulsePlayer.h"

#include <string>

namespace sonmira::media {

// The player for the output a parameter file names: "alsa:PCM" plays through PortAudio on
// that ALSA device, with no server in between; a sink's name, and the default output when a
// sound server answers, play through the server's own client library, whose timing is the
// server's: PipeWire's own stream API where PipeWire serves, libpulse elsewhere; with no
// server, the default output is ALSA's default device through PortAudio.
// One thread (the window thread); never throws but as Player says.
class RoutedPlayer : public Player {
public:
    enum class Route { Server, PipeWire, PortAudio };

    void PlayStimulus(const std::string& name) override;
    PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                        const std::string& second) override;

    // Plays to `device` as the parameter file names it (empty: the default) from the next
    // sound on; asks whether a server answers, for a blocking moment, unless it is an ALSA
    // device. Never throws.
    void playTo(const std::string& device);
    // Closes the open stream once its last sound has played out, so that the next sound opens
    // one anew on the output as it is now. Never throws.
    void reopen();
    // The route the next sound takes.
    Route route();

private:
    Player& current();

    PortAudioPlayer m_portAudio;
    pulse::PulsePlayer m_server;
    pipewire::PipeWirePlayer m_pipeWire;
    bool m_resolved = false;
    std::string m_device;
    Route m_route = Route::PortAudio;
};

} // namespace sonmira::media
