// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/verify/TrialAnalysis.h"

#include <string>
#include <vector>

namespace sonmira::verify {

// A volume between the program's samples and the listener, as the sound server reported it
// while the run played: the output's (the sink's) or the program's own stream's.
struct ServerVolume {
    std::string whose;   // "the output testsink", "the program's stream"
    std::string percent; // as the server's mixers show it: "70 %", "70 % / 60 %"
    double factor = 1.0; // what it multiplies the samples by, over its channels; 0 muted
    bool muted = false;
    bool asSetUp = true; // 100 % and not muted, or the output at the volume= the file gives
};

// The volumes not as set up that the recording does not show. Some servers record an
// output before its volume and mute (PipeWire), others after (PulseAudio), so the sounds
// found tell which volumes they passed: the factor the sounds arrived with is matched
// against the product of every choice of the volumes, the choice taking most of them
// winning. Nothing when no sound was found unchanged or scaled, or no choice fits.
std::vector<ServerVolume> unseenVolumes(const std::vector<HeardTrial>& trials,
                                        const std::vector<ServerVolume>& volumes);

// With a volume muted, a sound missing from the recording is named muted.
void nameMutedSounds(std::vector<HeardTrial>& trials, const std::vector<ServerVolume>& volumes);

// "the output testsink is at 70 % (-9.29 dB), which the recording could not show: ..."
std::string unseenVolumeLine(const ServerVolume& volume);

} // namespace sonmira::verify
