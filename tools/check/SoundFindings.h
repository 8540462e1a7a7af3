#pragma once

#include "tools/check/ExperimentCheck.h"

#include <vector>

namespace sonmira::check {

// Findings about the decoded sounds: files that do not play, rates or channel counts that
// differ from the rest, clipping, pairs that count as "different" although they sound the
// same, and a test without "same" or without "different" pairs.
std::vector<Finding> soundFindings(const ExperimentCheck& check);

// With feedback on, the tick and cross the program loads from "../Images" beside the
// experiment's folder.
std::vector<Finding> pictureFindings(const ExperimentCheck& check);

} // namespace sonmira::check
