// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/pause/SpinPause.h"
#include "media/portaudio/OutputDevice.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/server/ServerOutputControl.h"

namespace sonmira::media {

namespace {

// The PortAudio player with the spinning pause, and the sound server's control that aims it
// at the experiment's output.
class PortAudioBackend : public SoundBackend {
public:
    Player& player() override { return m_player; }
    Pause& pause() override { return m_pause; }
    OutputControl& output() override { return m_output; }

private:
    PortAudioPlayer m_player;
    SpinPause m_pause;
    server::ServerOutputControl m_output{
        [this](const std::string& device) { m_player.playTo(alsaDeviceFor(device)); },
        alsaDeviceFor, [this] { m_player.reopen(); }};
};

} // namespace

std::unique_ptr<SoundBackend> makeSoundBackend() {
    return std::make_unique<PortAudioBackend>();
}

} // namespace sonmira::media
