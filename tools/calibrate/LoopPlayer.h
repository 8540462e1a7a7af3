// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/portaudio/OutputStream.h"
#include "media/portaudio/PortAudioLibrary.h"
#include "tools/calibrate/CalibrationSignal.h"

#include <cstdint>
#include <string>

namespace sonmira::calibrate {

// Plays `files.first`, then `files.loop` back to back, sample-exact, on the ALSA device
// `alsaDevice` (empty: the default) until the object goes, which stops it at once. One thread;
// keepQueued() must be called at least every half second. Throws media::OutputError and
// media::PlayError.
class LoopPlayer {
public:
    LoopPlayer(const LoopFiles& files, const std::string& alsaDevice);

    // Queues the loop again where the queue runs short; throws OutputError when the output
    // stopped.
    void keepQueued();

private:
    media::PortAudioLibrary m_library;
    media::SoundFile m_first;
    media::SoundFile m_loop;
    media::OutputStream m_stream;
    std::int64_t m_next = 0;
};

} // namespace sonmira::calibrate
