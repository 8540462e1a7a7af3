// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace sonmira::media {

// A sound file that could not be played, or output that failed while it played.
// The message names the file and the reason.
class PlayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
};

} // namespace sonmira::media
