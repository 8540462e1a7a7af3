// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/pause/SpinPause.h"
#include "media/portaudio/PortAudioPlayer.h"

namespace sonmira::media {

namespace {

// The PortAudio player with the spinning pause.
class PortAudioBackend : public SoundBackend {
public:
    Player& player() override { return m_player; }
    Pause& pause() override { return m_pause; }

private:
    PortAudioPlayer m_player;
    SpinPause m_pause;
};

} // namespace

std::unique_ptr<SoundBackend> makeSoundBackend() {
    return std::make_unique<PortAudioBackend>();
}

} // namespace sonmira::media
