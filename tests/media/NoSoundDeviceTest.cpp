// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "tests/audio/TempFolder.h"
#include "tests/audio/TestSounds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace sonmira::media {
namespace {

// These tests run with ALSA_CONFIG_PATH naming a configuration whose only device is a
// sound card that does not exist (see CMakeLists.txt), as on a machine without sound.

std::string playError(PortAudioPlayer& player, const std::string& name) {
    try {
        player.PlayStimulus(name);
    } catch (const PlayError& error) {
        return error.what();
    }
    return "no error";
}

TEST(PortAudioPlayerWithoutDevice, ConstructsAndFailsOnEveryPlaySayingWhy) {
    const testaudio::TempFolder folder;
    const std::string name = folder / "tone.wav";
    testaudio::writeSound(name, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                          testaudio::noise(4800, 1));
    PortAudioPlayer player;

    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(playError(player, name), "Cannot play \"" + name +
                                               "\": no sound output is available: the system "
                                               "has no output device");
    EXPECT_EQ(player.counters().sounds, 0u);
}

TEST(PortAudioPlayerWithoutDevice, FileErrorsComeFirst) {
    PortAudioPlayer player;
    EXPECT_EQ(playError(player, ""), "Cannot play \"\": no file name given");
}

} // namespace
} // namespace sonmira::media
