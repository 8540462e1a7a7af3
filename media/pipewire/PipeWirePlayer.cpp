// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pipewire/PipeWirePlayer.h"

namespace sonmira::media {
// Explicit instantiation, matching the header's extern template, so other files that include the
// header do not instantiate ServerPlayer themselves.
template class ServerPlayer<pipewire::PipeWireStream>;
}

namespace sonmira::media::pipewire {

PipeWirePlayer::PipeWirePlayer() : PipeWirePlayer(Options{}) {}

PipeWirePlayer::PipeWirePlayer(Options options)
    : ServerPlayer(
          PipeWireStream::Settings{options.sink, options.latencyFrames, options.startLimit},
          options.stallLimit) {}

} // namespace sonmira::media::pipewire
