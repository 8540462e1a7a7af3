// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/StreamNeeds.h"
#include "tools/check/SoundCues.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sonmira::check {

// What a check needs to know of one sound file, found by decoding it whole once.
struct SoundReport {
    std::string path; // the file that was opened
    // Set when the file cannot be opened or decoded: the reason, without the file's name.
    std::optional<std::string> problem;
    double seconds = 0.0;
    int rate = 0;
    int channels = 0;
    std::string format;
    media::StreamNeeds needs; // what a stream needs to play it unchanged
    double peak = 0.0;        // fraction of full scale
    std::int64_t clippedSamples = 0;
    SoundCues cues;
    // Equal for files whose rate, channel count and samples are identical.
    std::size_t contentHash = 0;

    bool playable() const { return !problem; }
};

// Decodes the file at `path` with the program's own decoder. Never throws for a bad file:
// the reason goes into `problem`.
SoundReport surveySound(const std::string& path);

} // namespace sonmira::check
