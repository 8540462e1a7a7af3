// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/backend/RoutedOutput.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pause/SleepPause.h"

namespace sonmira::media {

namespace {

// The player routed by the output's name, the sleeping pause, and the output that resolves
// the route for the player and checks the sound server.
class RoutedBackend : public SoundBackend {
public:
    Player& player() override { return m_player; }
    Pause& pause() override { return m_pause; }
    OutputControl& output() override { return m_output; }

private:
    RoutedPlayer m_player;
    SleepPause m_pause;
    RoutedOutput m_output{m_player};
};

} // namespace

std::unique_ptr<SoundBackend> makeSoundBackend() {
    return std::make_unique<RoutedBackend>();
}

} // namespace sonmira::media
