// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/OutputDevice.h"

#include "media/OutputControl.h"
#include "media/server/StreamProbe.h"

#include <alsa/asoundlib.h>

namespace sonmira::media {

std::string alsaDeviceFor(const std::string& output) {
    if (output.empty())
        return {};
    // A name carrying kAlsaDevicePrefix is an ALSA PCM already and is passed on with the prefix
    // cut off; any other non-empty name is taken as a sound server's sink.
    if (output.starts_with(kAlsaDevicePrefix))
        return output.substr(kAlsaDevicePrefix.size());
    return server::pluginDeviceFor(output);
}

OutputDevice::OutputDevice(std::string alsaDevice) : m_name(std::move(alsaDevice)) {}

// The stream info and the device string pointed to live in this object, so `parameters` is only
// usable while it exists; this is why copying is deleted.
bool OutputDevice::aim(PaStreamParameters& parameters) {
    if (m_name.empty()) {
        parameters.device = Pa_GetDefaultOutputDevice();
        parameters.hostApiSpecificStreamInfo = nullptr;
        return parameters.device != paNoDevice;
    }
    PaAlsa_InitializeStreamInfo(&m_info);
    m_info.deviceString = m_name.c_str();
    parameters.device = paUseHostApiSpecificDeviceSpecification;
    parameters.hostApiSpecificStreamInfo = &m_info;
    return true;
}

bool OutputDevice::isAlsa(const PaStreamParameters& parameters) const {
    if (parameters.device == paUseHostApiSpecificDeviceSpecification)
        return true;
    // An index PortAudio does not know gives no device info and counts as not ALSA.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(parameters.device);
    return info != nullptr && Pa_GetHostApiInfo(info->hostApi)->type == paALSA;
}

bool OutputDevice::timestampsOwn() const {
    snd_pcm_t* pcm = nullptr;
    const char* name = m_name.empty() ? "default" : m_name.c_str();
    // Opened without blocking, so a device in use fails here at once instead of waiting; it is
    // closed again right away so PortAudio can open it afterwards.
    if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    const snd_pcm_type_t type = snd_pcm_type(pcm);
    snd_pcm_close(pcm);
    // Only the ioplug and extplug plugin types are taken as making timestamps up; every other PCM
    // type counts as its own.
    return type != SND_PCM_TYPE_IOPLUG && type != SND_PCM_TYPE_EXTPLUG;
}

} // namespace sonmira::media
