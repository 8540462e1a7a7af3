// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <string>

namespace sonmira::media {

// The ALSA device string for an output as a parameter file names it: empty for ALSA's
// default device; "alsa:PCM" gives PCM itself; a sound server's sink goes through the pulse
// plugin, which plays to that sink only, whatever the server's default becomes.
std::string alsaDeviceFor(const std::string& output);

// Where a stream opens: ALSA's default device when `alsaDevice` is empty, that ALSA device
// otherwise. Lives as long as the parameters it filled in are used.
class OutputDevice {
public:
    explicit OutputDevice(std::string alsaDevice);
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // Sets the device of `parameters`; false when ALSA has no default device (only then).
    bool aim(PaStreamParameters& parameters);
    // Whether the stream goes to ALSA itself (then worth real-time scheduling).
    bool isAlsa(const PaStreamParameters& parameters) const;
    // Whether ALSA's timestamps of the device are its own: false for a plugin that makes them
    // up from a server's guess (the pulse plugin's ioplug, whose onsets strayed by 2 ms between
    // trials where the callbacks' moments agree with the recording to 0.1 ms), and for a device
    // that cannot be opened to tell.
    bool timestampsOwn() const;
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    PaAlsaStreamInfo m_info{};
};

} // namespace sonmira::media
