// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/verify/TrialAnalysis.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::verify {

// The output the experiment played to, as the summary names it.
struct OutputDescription {
    std::string name;
    int rate = 0;
    int channels = 0;
    std::string sampleFormat; // "s16le"
    std::string volume;       // "100 %", as the server's mixers show it
};

// Where a trial stands in the run: its record's Num, Pair and Order.
struct TrialPlace {
    std::int32_t num = 0;
    std::int32_t pair = 0;
    std::int32_t order = 0;
};

// Every sound unchanged and every gap exact to the frame.
bool verified(const std::vector<HeardTrial>& trials);

// "72 sounds, 72 unchanged; 36 gaps, 36 exact to the frame; onset latency 115.2 ms, SD 0.01 ms;
// output: NAME, 48000 Hz, s16le, volume 100 %".
std::string summaryLine(const std::vector<HeardTrial>& trials, const OutputDescription& output);

// What changed the sounds, one line per cause ("every sound scaled by 0.1250: volume 50 %,
// -18.06 dB"); none when every sound arrived unchanged.
std::vector<std::string> causes(const std::vector<HeardTrial>& trials,
                                const std::map<std::string, ExpectedSound>& sounds,
                                const OutputDescription& output);

// One line for every trial with a sound not unchanged, a gap not exact, or late:
// "trial 3 (pair 1): b.wav then a.wav: gap +1 frame".
std::vector<std::string> trialProblems(const std::vector<HeardTrial>& trials,
                                       const std::vector<TrialPlace>& places);

// The per-trial table, TAB-separated with a header line.
void writeTrialTable(std::ostream& out, const std::vector<HeardTrial>& trials,
                     const std::vector<TrialPlace>& places);

} // namespace sonmira::verify
