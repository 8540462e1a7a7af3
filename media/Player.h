// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/PlayError.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace sonmira::media {

// What every player throws for a sound that cannot be played; the decoder below the players
// throws it too.
using errors::PlayError;

// How a pair was heard, as the listener hears it: moments on the monotonic clock of a frame
// leaving the output (its frame on the output's clock plus the output latency). Both onsets of
// a pair come from one mapping of frames to moments, so that the time between them is exactly
// the frames between them at `rate`. A pair whose sounds play on two streams (two rates, say)
// has each onset from its own stream's mapping, `rate` the second's, and `gapFrames` the
// measured time between the first's end and the second's start in frames at that rate.
struct PairTiming {
    using Clock = std::chrono::steady_clock;
    int rate = 0;                  // frames per second of the output the pair played on
    Clock::time_point firstOnset;  // the first sound's first frame heard
    Clock::time_point secondOnset; // the second sound's first frame heard
    Clock::time_point secondEnd;   // the moment after the second sound's last frame is heard
    std::int64_t gapFrames =
        0; // silence made between the first's last frame and the second's first
    std::int64_t isiFrames = 0;  // the pause asked for: round(isiMs * rate / 1000)
    bool late = false;           // either sound started later than it was placed
    std::uint64_t underruns = 0; // times the output ran dry while the pair played

    // What was heard other than the parameter file describes it, for the caller to say:
    // media/ prints nothing.
    std::int64_t firstLateFrames = 0;  // frames the first sound started after its placement
    std::int64_t secondLateFrames = 0; // frames the second added to the first's delay
    bool firstSplit = false;           // the output ran dry inside the first sound
    bool secondSplit = false;          // ... inside the second
    bool gapStretched = false;         // ... in the gap, which it lengthened by silence
    // Why the two sounds could not share one output stream (see whyApart() in StreamNeeds.h);
    // empty when they did. The gap was then made by the pause, `gapFrames` as measured.
    std::string apart;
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
    // failed. Returns where the two were heard.
    virtual PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                                const std::string& second) = 0;
};

} // namespace sonmira::media
