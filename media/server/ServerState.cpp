// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ServerState.h"

#include <algorithm>

namespace sonmira::media::server {

// An empty channel list makes std::all_of true, so such a volume passes unchanged exactly when it
// is not muted.
bool passesUnchanged(const Volume& volume) {
    return !volume.muted && std::all_of(volume.channels.begin(), volume.channels.end(),
                                        [](std::uint32_t v) { return v == kFullVolume; });
}

// Widening to 64 bits keeps raw * 100 from overflowing. Adding half of kFullVolume before the
// integer division rounds to the nearest percent, for example 32768 gives (3276800 + 32768) /
// 65536 = 50.
std::int32_t percent(std::uint32_t raw) {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(raw) * 100U + kFullVolume / 2) /
                                     kFullVolume);
}

std::string describe(const Volume& volume) {
    std::string text;
    for (std::size_t i = 0; i < volume.channels.size(); ++i) {
        const std::string channel = std::to_string(percent(volume.channels[i])) + " %";
        // When every channel equals the first, the first pass writes that single value and stops.
        // Otherwise each channel is appended, joined by " / ", so {32768, 32113} gives "50 % / 49
        // %".
        const bool same = std::all_of(volume.channels.begin(), volume.channels.end(),
                                      [&](std::uint32_t v) { return v == volume.channels[0]; });
        if (same) {
            text = channel;
            break;
        }
        text += (i == 0 ? "" : " / ") + channel;
    }
    // With no channels the loop never runs, so the text would otherwise be empty.
    if (text.empty())
        text = "unknown";
    return volume.muted ? text + ", muted" : text;
}

// Returns the first sink with that name, or nullptr. The pointer is into `sinks` and stays valid
// only while that vector is not changed.
const Sink* ServerState::sink(const std::string& name) const {
    const auto found =
        std::find_if(sinks.begin(), sinks.end(), [&](const Sink& s) { return s.name == name; });
    return found == sinks.end() ? nullptr : &*found;
}

} // namespace sonmira::media::server
