// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/FileError.h"

#include <cstdint>
#include <string>

namespace sonmira::media {

// A sound file that could not be played, or output that failed while it played:
// `Cannot play "NAME" (PATH): REASON`.
class PlayError : public FileError {
public:
    PlayError(std::string file, std::string reason)
        : FileError("Cannot play", std::move(file), std::move(reason)) {}
};

// Plays whole sound files, one at a time, on the calling (window) thread.
class Player {
public:
    virtual ~Player() = default;

    // Plays the file `name` (relative names against the working directory) from its first
    // sample to its last. Blocks the calling thread for the sound's length and returns when
    // its last sample is played out (heard a constant output latency later); a sound played
    // next never starts before it has ended. No window input is handled meanwhile. Opens the
    // file anew on every call. Throws PlayError when the file cannot be opened or decoded (nothing
    // is played then) or when the output fails during playback.
    virtual void PlayStimulus(const std::string& name) = 0;

    // Plays `first`, then `second` so that `isiMs` milliseconds of silence lie between the
    // first's last sample and the second's first, and returns when the second's last sample
    // is played out; blocks the calling thread for all of it, handling no window input.
    // Throws PlayError naming the file that cannot be opened or decoded (a player that decodes
    // both before the first is heard then plays nothing), or the one playing when the output
    // failed.
    virtual void playPair(const std::string& first, std::uint32_t isiMs,
                          const std::string& second) = 0;
};

} // namespace sonmira::media
