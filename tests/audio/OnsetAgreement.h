// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/audio/MonitorRecorder.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::testaudio {

using Samples = std::vector<std::int16_t>;

// Where a pair's two sounds were found in a recording, each sample for sample, the second
// after the first.
struct FoundPair {
    std::size_t first = 0;  // the first sound's first sample
    std::size_t second = 0; // the second's
    std::int64_t gap = 0;   // samples between the first's last and the second's first
};

// Finds `first`, then `second` after it, at or after `from`; nothing when either was not heard
// whole (the sound server ran dry inside it, which says nothing of what was handed over).
std::optional<FoundPair> findPair(const Samples& recording, const Samples& first,
                                  const Samples& second, std::size_t from = 0);

// One trial's timing as the program gave it: moments in milliseconds from any fixed origin,
// the same for every trial of a batch.
struct LoggedTrial {
    std::string firstSound;
    std::string secondSound;
    double firstOnsetMs = 0;
    double secondOnsetMs = 0;
    double secondEndMs = 0;
    std::int64_t gapFrames = 0;
    double clickMs = 0; // the moment the answer was given
    bool late = false;
    std::uint64_t underruns = 0;
};

// How the logged trials agree with where their sounds were found in the recording.
struct Agreement {
    int trials = 0;
    // Trials whose two sounds were both found whole, in order, within 300 ms of where they
    // were logged: trials at least that far apart are never taken for one another.
    int found = 0;
    // Of those, trials the log itself marks late or with underruns: left out of the figures
    // below, as a researcher leaves them out.
    int flagged = 0;
    // The constant removed: the median of logged minus recorded onset over the trials kept.
    // It holds the output's latency estimate and the recorder's own.
    double offsetMs = 0;
    // |logged - recorded moment - offset| of both onsets and the second's end
    double largestOnsetErrorMs = 0;
    int onsetsWithin1Ms = 0; // trials whose three moments are all within 1 ms
    int gapsExact = 0;       // gap_frames equal to the gap found
    // |(second onset - first onset) - frames between the two found / rate|
    double largestSpanErrorMs = 0;
    // |RT(logged) - RT(recorded)|: the click against the logged second onset, and against the
    // recorded one plus the offset.
    double largestRtErrorMs = 0;
    int rtsWithin2Ms = 0;
};

// Finds every trial's sounds in `recording` in the order played (`sounds` by name), and
// compares; `origin` is the moment the trials' milliseconds count from. Moments of samples
// come from `recorder`, stopped, at `rate`.
Agreement compareWithRecording(const std::vector<LoggedTrial>& trials,
                               const std::map<std::string, Samples>& sounds,
                               const Samples& recording, const MonitorRecorder& recorder,
                               std::chrono::steady_clock::time_point origin, int rate);

} // namespace sonmira::testaudio
