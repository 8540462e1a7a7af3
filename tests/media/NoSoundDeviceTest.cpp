// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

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

// The player starts without a device and fails on every play, saying what ALSA said about
// the device, which a researcher can look up, rather than only that there is no output.
TEST(PortAudioPlayerWithoutDevice, FailsOnEveryPlaySayingWhatAlsaReported) {
    struct Row {
        const char* what;
        std::string configuration; // empty: the tests' own, a card that does not exist
        std::string alsaSaid;
    };
    const Row rows[] = {
        {"missing card", "", "Invalid card index 99"},
        {"unknown device", "pcm.!default { type plug slave.pcm \"missing\" }\n",
         "Unknown PCM missing"},
    };
    for (const Row& row : rows) {
        const testing::TempFolder folder;
        const std::string name = folder / "tone.wav";
        testaudio::writeSound(name, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                              testaudio::noise(4800, 1));
        // ALSA's configuration, for the PortAudio started below.
        testing::ScopedEnvironment configuration;
        if (!row.configuration.empty()) {
            testaudio::writeText(folder / "asound.conf", row.configuration);
            configuration.set("ALSA_CONFIG_PATH", folder / "asound.conf");
        }
        PortAudioPlayer player;
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(playError(player, name),
                      "Cannot play \"" + name +
                          "\": no sound output is available: the system has no output device "
                          "(ALSA: " +
                          row.alsaSaid + ")")
                << row.what << ", attempt " << attempt;
        EXPECT_EQ(player.counters().sounds, 0u);
    }
}

TEST(PortAudioPlayerWithoutDevice, FileErrorsComeFirst) {
    PortAudioPlayer player;
    EXPECT_EQ(playError(player, ""), "Cannot play \"\": no file name given");
}

} // namespace
} // namespace sonmira::media
