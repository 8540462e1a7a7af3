// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pulse/PulsePlayer.h"

namespace sonmira::media {
// Instantiates ServerPlayer for PulseStream here. PulsePlayer hands its sink, target latency and
// start limit to the streams and its stall limit to the player.
template class ServerPlayer<pulse::PulseStream>;
}

namespace sonmira::media::pulse {

PulsePlayer::PulsePlayer() : PulsePlayer(Options{}) {}

PulsePlayer::PulsePlayer(Options options)
    : ServerPlayer(PulseStream::Settings{options.sink, options.targetLatency, options.startLimit},
                   options.stallLimit) {}

} // namespace sonmira::media::pulse
