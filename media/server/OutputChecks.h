// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <optional>
#include <string>

namespace sonmira::media::server {

// Whether `device` names an ALSA device directly ("alsa:PCM") rather than a server's sink.
bool isAlsaDevice(const std::string& device);

// The sink `settings` plays to: the one named, or the default; null for an ALSA device or a
// name the server does not have.
const Sink* chosenSink(const OutputSettings& settings, const ServerState& state);

// Why the output `settings` names cannot be played to; nothing when it can. `state` is null
// when no sound server answers. Lists the outputs that exist.
std::optional<std::string> missingOutput(const OutputSettings& settings, const ServerState* state);

// The first reason a run must not start with the output as `state` shows it, in words that
// say what was found, what was expected and how to put it right; nothing when it may.
// `state` is null when no sound server answers: then only a volume= that cannot be read
// refuses. With device= the program's streams must play to that output.
std::optional<std::string> runProblem(const OutputSettings& settings, const ServerState* state);

// runProblem() for an output that was checked before: a named output that is gone is said to
// have gone away, naming where the server moved the program's stream.
std::optional<std::string> runChange(const OutputSettings& settings, const ServerState* state);

} // namespace sonmira::media::server
