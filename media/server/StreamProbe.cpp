// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/StreamProbe.h"

#include <alsa/asoundlib.h>

namespace sonmira::media::server {

std::string pluginDeviceFor(const std::string& sink) {
    if (sink.empty())
        return {};
    std::string quoted;
    // Each quote and backslash gets a backslash before it so the name stays inside the
    // double-quoted DEVICE argument: a"b becomes pulse:DEVICE="a\"b".
    for (char c : sink) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "pulse:DEVICE=\"" + quoted + "\"";
}

StreamProbe::StreamProbe(const std::string& sink) {
    const std::string alsaDevice = pluginDeviceFor(sink);
    snd_pcm_t* pcm = nullptr;
    const char* name = alsaDevice.empty() ? "default" : alsaDevice.c_str();
    // Non-blocking open. On failure m_pcm stays null, so opened() reports false.
    if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;
    // The pulse plugin creates the server's stream when the parameters are set.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000, 1,
                           100000) < 0) {
        // Closes the handle rather than keeping a device whose stream never reached the server.
        snd_pcm_close(pcm);
        return;
    }
    // Set only after both the open and the parameters succeed.
    m_pcm = pcm;
}

StreamProbe::~StreamProbe() {
    if (m_pcm != nullptr)
        snd_pcm_close(m_pcm);
}

} // namespace sonmira::media::server
