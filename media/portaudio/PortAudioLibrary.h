// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace sonmira::media {

// PortAudio initialised for the object's lifetime. Initialisation probes ALSA and JACK, which
// print pages of errors about missing cards and servers on stderr; they are silenced, and what
// ALSA said is kept: it is the reason when no output device was found. Throws OutputError when
// PortAudio cannot start. One thread.
class PortAudioLibrary {
public:
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

    // What ALSA reported while PortAudio looked for devices; empty when nothing.
    const std::string& probeMessages() const { return m_probeMessages; }

private:
    std::string m_probeMessages;
};

// Runs `call`, keeping what ALSA reports on this thread meanwhile instead of printing it: the
// library's own reason when a device cannot be opened. Returns each distinct report once, in
// order, joined by "; "; empty when none. ALSA's reports at any other time, or from another
// thread, are dropped.
std::string alsaMessagesDuring(const std::function<void()>& call);

// ` (ALSA: MESSAGES)` to follow a reason, or nothing when ALSA said nothing.
std::string alsaSaid(const std::string& messages);

} // namespace sonmira::media
