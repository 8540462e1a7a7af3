// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/pipewire/PipeWireStream.h"
#include "media/stream/ServerPlayer.h"

#include <chrono>
#include <string>

namespace sonmira::media::pipewire {

// Plays sound files on a sink of a PipeWire server through PipeWire's own stream API,
// sample-exact, with every onset from the graph's clock (see ServerPlayer).
//
// The stream is reopened, besides, when the session manager moved it off its sink. The first
// sound of a pair waits only for the next graph cycle; a pair is late only if its second
// sound could not start on its frame. The onsets come from one tie of the stream's frames to
// the graph's clock per pair; the counters' underruns are cycles played without the stream.
class PipeWirePlayer : public ServerPlayer<PipeWireStream> {
public:
    struct Options {
        // The graph quantum asked for (node.latency), in frames at the sounds' rate. 1024
        // (21.3 ms at 48 kHz): on a machine shared with builds, 256 ran dry in 2-18 pairs of
        // 48 even without added load, 512 in up to 3, 1024 in up to 1 with one busy process
        // per core; the first sound still waits at most one quantum (bench-timing, README).
        int latencyFrames = 1024;
        // How long the graph may ask for no samples before playback counts as failed.
        Clock::duration stallLimit = std::chrono::seconds(2);
        Clock::duration startLimit = std::chrono::seconds(5);
        std::string sink; // empty: the server's default sink
    };

    PipeWirePlayer();
    explicit PipeWirePlayer(Options options);
};

} // namespace sonmira::media::pipewire

namespace sonmira::media {
extern template class ServerPlayer<pipewire::PipeWireStream>;
}
