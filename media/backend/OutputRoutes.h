// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputRoute.h"

#include <string>

namespace sonmira::media {

// The route for `device` as a parameter file names it: "alsa:PCM" is PortAudio on that ALSA
// device, with no server in between; a sink's name, and the empty one (the default output),
// is the sound server's route when a server answers (PipeWire's own where PipeWire serves),
// else PortAudio on ALSA's default device
// (a named sink then fails its check: no server has it). The one place a route's kind is
// chosen. Asks whether a server answers, blocking for at most two seconds, unless `device` is
// an ALSA device. Never throws.
OutputRoute resolveOutputRoute(const std::string& device);

} // namespace sonmira::media
