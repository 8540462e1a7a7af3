// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira::check {

// Findings about the decoded sounds: files that do not play, rates or channel counts that
// differ from the rest, clipping, abrupt starts and ends, DC offsets, pairs that count as
// "different" although they sound the same, "different" pairs whose sounds also differ in
// level or length beyond the tolerances, and a test without "same" or without "different"
// pairs.
std::vector<Finding> soundFindings(const ExperimentCheck& check);

// The second sound's level minus the first's: integrated loudness when both have one, RMS
// otherwise; nothing when a sound is silent.
struct LevelDifference {
    double decibels = 0.0;
    std::string measure; // "integrated loudness" or "RMS"
};
std::optional<LevelDifference> levelDifference(const SoundReport& first, const SoundReport& second);

// With feedback on, the tick and cross the program loads from "../Images" beside the
// experiment's folder.
std::vector<Finding> pictureFindings(const ExperimentCheck& check);

} // namespace sonmira::check
