// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/pulse/PulseStream.h"
#include "media/stream/ServerPlayer.h"

#include <chrono>
#include <string>

namespace sonmira::media::pulse {

// Plays sound files on a sink of the sound server through its own client library,
// sample-exact, with every onset from the server's timing (see ServerPlayer).
//
// The first sound of a pair waits only for what the server holds buffered (the target
// latency); a pair is late only if its second sound could not start on its frame. The onsets
// come from one timing report of the server per pair.
class PulsePlayer : public ServerPlayer<PulseStream> {
public:
    struct Options {
        // 40 ms: on a machine shared with builds (load 17-23 on 8 cores) and one busy process
        // per core besides, 20 ms ran dry in ~2 of 3 pairs, 40 ms in a few per hundred; the
        // first sound is heard ~24 ms after the call (bench-timing, README).
        Clock::duration targetLatency = std::chrono::milliseconds(40);
        // How long the server may ask for no samples before playback counts as failed.
        Clock::duration stallLimit = std::chrono::seconds(2);
        Clock::duration startLimit = std::chrono::seconds(5);
        std::string sink; // empty: the server's default sink
    };

    PulsePlayer();
    explicit PulsePlayer(Options options);
};

} // namespace sonmira::media::pulse

namespace sonmira::media {
extern template class ServerPlayer<pulse::PulseStream>;
}
