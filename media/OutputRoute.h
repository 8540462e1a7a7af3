// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::media {

// Where a parameter file's `device=` sends the sounds, decided once (media/backend/
// OutputRoutes.h) and handed as it stands to the player and to whatever checks the output.
struct OutputRoute {
    // One per way of reaching an output; RoutedPlayer::playerFor() maps each to its player.
    enum class Kind {
        Server,    // the sound server's own client library, to `device` (empty: its default)
        PipeWire,  // PipeWire's own stream API where PipeWire serves, to `device` likewise
        PortAudio, // PortAudio on the ALSA device `alsaDevice` (empty: ALSA's default)
    };

    Kind kind = Kind::PortAudio;
    std::string device;     // as the parameter file names it
    std::string alsaDevice; // the PortAudio route's ALSA device
    bool operator==(const OutputRoute&) const = default;
};

} // namespace sonmira::media
