// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira::media::server {

// The other programs' streams in `state` that play (are not corked) on the sink `sink`.
std::vector<OtherStream> playingOn(const ServerState& state, const std::string& sink);

// "\"paplay\" (process 1234), \"firefox\" (process 99)".
std::string streamNames(const std::vector<OtherStream>& streams);

// Why a run must not start or go on with other streams on its output: `streams` play, or
// (`now` false) played there since the last check. Says how to stop them and what others=
// does.
std::string othersText(const std::string& sink, const std::vector<OtherStream>& streams, bool now);

// With OtherStreams::Refuse, the reason a run must not start or go on while other programs'
// streams play on the output `settings` plays to; nothing when none does or the policy lets
// them.
std::optional<std::string> othersProblem(const OutputSettings& settings, const ServerState& state);

} // namespace sonmira::media::server
