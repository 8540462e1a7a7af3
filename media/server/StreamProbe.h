// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

struct _snd_pcm;

namespace sonmira::media::server {

// A silent stream opened the way the player opens its own (ALSA, through the pulse plugin)
// and kept for the object's lifetime; no sample is written. The server gives a stream its
// volume as the stream opens (one kept from an earlier session, by PulseAudio's stream-restore
// or PipeWire's session manager), so this is the one way to learn, before the first sound,
// at what volume the program's stream will play. One thread; never throws.
class StreamProbe {
public:
    // `alsaDevice` empty: ALSA's default device.
    explicit StreamProbe(const std::string& alsaDevice);
    ~StreamProbe();
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;

    // Whether the stream opened; the server then lists it among the program's own.
    bool opened() const { return m_pcm != nullptr; }

private:
    _snd_pcm* m_pcm = nullptr;
};

} // namespace sonmira::media::server
