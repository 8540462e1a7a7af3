// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"

#include <optional>
#include <string>
#include <string_view>

namespace sonmira::setup {

// Pair counts beyond this are taken for a typing error rather than an experiment: the table
// and the list would hold millions of empty pairs.
inline constexpr std::int32_t kMaxPairCount = 1'000'000;

// A key of the parameter file and the value its absence gives.
struct ParameterKey {
    std::string_view section;
    std::string_view key;
    std::int32_t fallback;
};

inline constexpr ParameterKey kPairCountKey{"nStim", "nStimuli", 0};
inline constexpr ParameterKey kIsiKey{"Test", "isi", 100};
inline constexpr ParameterKey kFeedbackKey{"Test", "feedback", 0};
inline constexpr ParameterKey kRepeatsKey{"Test", "repeats", 1};
// Pair i, from 1, is the key kPairKeyPrefix + i of this section.
inline constexpr std::string_view kPairSection = "Stimuli";
inline constexpr std::string_view kPairKeyPrefix = "pair";

struct LoadResult {
    TestParameters params;
    // Set when the file's pair count was refused (negative or above kMaxPairCount); the
    // table is then empty. Names the file and the value.
    std::optional<std::string> problem;
};

// Reads the test parameters and pairs from `fileName`. Never fails: a missing file, section
// or key gives the defaults (no pairs, Isi 100, Feedback 0, Repeats 1).
LoadResult loadParameters(const std::string& fileName);

// Splits a pair value at its first comma; without a comma the whole value is the second name.
Pdata splitPair(std::int32_t index, std::string_view value);

// The setup window's line for a pair: "0 a.wav b.wav".
std::string listLine(const Pdata& pair);

} // namespace sonmira::setup
