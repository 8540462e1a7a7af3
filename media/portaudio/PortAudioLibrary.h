// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace sonmira::media {

// PortAudio initialised for the object's lifetime. Initialisation probes ALSA and JACK, which
// print pages of errors about missing cards and servers on stderr; they are silenced. Throws
// OutputError when PortAudio cannot start. One thread.
class PortAudioLibrary {
public:
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;
};

// Why ALSA's default device does not open for playback, in ALSA's words: the reason to give
// when PortAudio found no output device. Its probe of every device says too much (a line for
// each card and plugin a desktop's configuration names); the default device is the one
// PortAudio would have used. Empty when it opens.
std::string defaultDeviceProblem();

// Runs `call`, keeping what ALSA reports on this thread meanwhile instead of printing it: the
// library's own reason when a device cannot be opened. Returns the first distinct report and
// the last, joined by "; " (with "..." between when there were more); empty when none. ALSA's
// reports at any other time, or from another thread, are dropped.
std::string alsaMessagesDuring(const std::function<void()>& call);

// ` (ALSA: MESSAGES)` to follow a reason, or nothing when ALSA said nothing.
std::string alsaSaid(const std::string& messages);

} // namespace sonmira::media
