// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::media::server {

// A volume as the server keeps it: one raw value per channel, 65536 being 100 % (the
// samples pass unchanged), and the mute.
struct Volume {
    std::vector<std::uint32_t> channels;
    bool muted = false;
    bool operator==(const Volume&) const = default;
};

inline constexpr std::uint32_t kFullVolume = 0x10000U;

// The samples pass unchanged: every channel at 100 % and not muted. A volume without
// channels (the server keeps only a mute) changes nothing but by its mute.
bool passesUnchanged(const Volume& volume);
// A raw channel volume in whole percent, rounded as the server's own mixers show it.
std::int32_t percent(std::uint32_t raw);
// "50 %", or "50 % / 49 %" when the channels differ; with ", muted" when muted.
std::string describe(const Volume& volume);

// An output of the sound server (a sink).
struct Sink {
    std::string name;
    std::string description;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::string sampleFormat; // the server's spelling: "s16le", "float32le"
    Volume volume;
    std::uint32_t index = 0; // how the server's streams name it
};

// One stream the program has open in the server (a sink input).
struct OwnStream {
    std::uint32_t index = 0;
    std::string sink; // name of the sink it plays to
    Volume volume;
    // The server's stream-restore module keeps this stream's volume under this key, if any.
    std::string restoreKey;
};

// A stream another program has open in the server (a sink input not of this process).
struct OtherStream {
    std::uint32_t index = 0;
    std::string sink;        // name of the sink it plays to
    std::string application; // as the program names itself; may be empty
    std::string processId;   // as the program tells it; may be empty
    bool corked = false;     // paused by its program: nothing of it is heard
    bool muted = false;
    bool operator==(const OtherStream&) const = default;
};

// What the server has kept for the program's streams from an earlier session (its
// stream-restore module) and gives every new one: nothing when it keeps no volume.
struct RestoredVolume {
    std::string key;
    Volume volume;
};

// Everything the checks look at, read from the server in one go.
struct ServerState {
    std::vector<Sink> sinks;
    std::string defaultSink;
    std::vector<OwnStream> ownStreams;
    std::optional<RestoredVolume> restored;
    std::vector<OtherStream> otherStreams = {};

    const Sink* sink(const std::string& name) const;
};

} // namespace sonmira::media::server
