// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes or plays one sound file and prints the error it gives, so that a test can see what
// another user gets.
//   badinput_play_one decode|play NAME
// Exit status: 0 when it decoded or played, 1 with the PlayError's message on stdout, 2 for
// anything else.
#include "media/Player.h"
#include "media/decoder/SoundFile.h"
#include "media/portaudio/PortAudioPlayer.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "decode" && mode != "play") {
        std::fprintf(stderr, "usage: %s decode|play NAME\n", argv[0]);
        return 2;
    }
    try {
        if (mode == "decode") {
            sonmira::media::SoundFile::read(argv[2]);
        } else {
            sonmira::media::PortAudioPlayer player;
            player.PlayStimulus(argv[2]);
        }
    } catch (const sonmira::media::PlayError& error) {
        std::fputs(error.what(), stdout);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}
