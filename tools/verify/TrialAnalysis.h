// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/verify/PairRecord.h"
#include "tools/verify/Signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::verify {

// How a sound arrived at the output.
enum class Arrival {
    Unchanged,       // sample for sample
    Scaled,          // every sample by one factor (a volume below 100 %)
    SilenceInserted, // whole, with silence inside (the output ran out of samples)
    Changed,         // there, but neither whole nor scaled
    Missing,         // not in the recording
    Muted,           // not in the recording, and a volume on the way was muted
    Silent,          // not looked for: every sample 0, which no recording tells from silence
    Resampled,       // not compared: the output's rate differs from the file's
    Remixed,         // not compared: the output's channel count differs from the file's
    Converted,       // not compared: the output's sample format cannot carry the file's
};

const char* describe(Arrival arrival);

struct HeardSound {
    std::string file;
    Arrival arrival = Arrival::Missing;
    std::optional<std::size_t> place; // the recording frame of its first frame, when found
    std::size_t frames = 0;           // frames it took in the recording
    double factor = 1.0;              // for Scaled
    std::size_t insertedFrames = 0;   // for SilenceInserted
    double factorRounding = 0.0;      // for Scaled: the part of it rounding may move it by
};

struct HeardTrial {
    HeardSound first;
    HeardSound second;
    std::optional<std::int64_t> gapError; // found gap - round(Isi * rate / 1000), in frames
    std::optional<double> onsetLatencyMs; // first sound heard - playPair called
    bool late = false;
    std::uint64_t underruns = 0;
};

// A sound as the output receives it; nothing for a file the output cannot carry unchanged.
struct ExpectedSound {
    int rate = 0;
    int channels = 0;
    std::optional<Signal> samples;
};

// What the analysis needs of a recording: its samples at `rate`, and the moment each frame
// passed the monitor.
struct Recording {
    Signal signal;
    int rate = 0;
    std::function<std::chrono::steady_clock::time_point(std::size_t)> timeOf;
    // The step between neighbouring sample values: 1 for integer outputs, 0 for float ones,
    // whose rounding is relative and far below what a change is told by.
    double quantum = 1.0;
};

// Finds every sound of every pair in the recording, in the order played, each searched from
// the end of the one before, so that repeated sounds and sounds beginning or ending with
// silence are placed right. `sounds` holds every file the pairs name.
std::vector<HeardTrial> analyse(const Recording& recording,
                                const std::map<std::string, ExpectedSound>& sounds,
                                const std::vector<PairRecord>& pairs);

} // namespace sonmira::verify
