// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pause/SleepPause.h"
#include "media/portaudio/OutputDevice.h"
#include "media/server/ServerOutputControl.h"

namespace sonmira::media {

namespace {

// The player routed by the output's name, the sleeping pause, and the sound server's control
// that aims the player at the experiment's output.
class RoutedBackend : public SoundBackend {
public:
    Player& player() override { return m_player; }
    Pause& pause() override { return m_pause; }
    OutputControl& output() override { return m_output; }

private:
    RoutedPlayer m_player;
    SleepPause m_pause;
    // The checks learn the volume a stream will get through a silent ALSA stream.
    server::ServerOutputControl m_output{
        [this](const std::string& device) { m_player.playTo(device); }, alsaDeviceFor,
        [this] { m_player.reopen(); }};
};

} // namespace

std::unique_ptr<SoundBackend> makeSoundBackend() {
    return std::make_unique<RoutedBackend>();
}

} // namespace sonmira::media
