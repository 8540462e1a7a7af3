// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

struct _snd_pcm;

namespace sonmira::media::server {

// The pulse plugin's ALSA device that plays to the sink `sink` only, whatever the server's
// default becomes; empty for an empty `sink` (ALSA's default device, the server's default).
std::string pluginDeviceFor(const std::string& sink);

// A silent stream opened the way the player opens its own (ALSA, through the pulse plugin)
// and kept for the object's lifetime; no sample is written. The server gives a stream its
// volume as the stream opens (one kept from an earlier session, by PulseAudio's stream-restore
// or PipeWire's session manager), so this is the one way to learn, before the first sound,
// at what volume the program's stream will play. One thread; never throws.
class StreamProbe {
public:
    // To the sink `sink` (empty: the server's default).
    explicit StreamProbe(const std::string& sink);
    ~StreamProbe();
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;

    // Whether the stream opened; the server then lists it among the program's own.
    bool opened() const { return m_pcm != nullptr; }

private:
    _snd_pcm* m_pcm = nullptr;
};

} // namespace sonmira::media::server
