// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sonmira::media {

// PortAudio initialised for the object's lifetime. Initialisation probes ALSA and JACK, which
// print pages of errors about missing cards and servers on stderr; they are silenced.
// Throws OutputError when PortAudio cannot start. One thread.
class PortAudioLibrary {
public:
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;
};

} // namespace sonmira::media
