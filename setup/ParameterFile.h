// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/OutputKeys.h"
#include "setup/TestState.h"

#include <array>
#include <cstdint>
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
// The keys read as numbers, in the order the reader reads them.
inline constexpr std::array kNumberKeys{kPairCountKey, kIsiKey, kFeedbackKey, kRepeatsKey};
// Pair i, from 1, is the key kPairKeyPrefix + i of this section.
inline constexpr std::string_view kPairSection = "Stimuli";
inline constexpr std::string_view kPairKeyPrefix = "pair";

// The key of pair `number`, from 1, as a writer spells it: "pair1".
std::string pairKey(std::int32_t number);

// What a key of the pair section is to the reader: the prefix, without regard to case, and
// decimal digits make a pair key; one numbered 0 or with a leading zero is never read.
enum class PairKeyKind { NotAPairKey, NeverRead, Numbered };
struct PairKeyName {
    PairKeyKind kind = PairKeyKind::NotAPairKey;
    // For Numbered; numbers too large for the type read as its largest value.
    std::uint64_t number = 0;
};
PairKeyName pairKeyName(std::string_view key);

class ProfileFile;

struct LoadResult {
    TestParameters params;
    // Set when the file's pair count was refused (negative or above kMaxPairCount; the
    // table is then empty) or a value of the output or session sections could not be read.
    // Names the file and the value.
    std::optional<std::string> problem;
    OutputRead output;
};

// Reads the test parameters and pairs from `fileName`. Never fails: a missing file, section
// or key gives the defaults (no pairs, Isi 100, Feedback 0, Repeats 1).
LoadResult loadParameters(const std::string& fileName);
// The same, from a file already read; `fileName` only names it in the problem.
LoadResult readParameters(const ProfileFile& file, const std::string& fileName);

// Puts what a parameter file gave into the state a run reads: its parameters and pairs, its
// output section and the value of that section that could not be read. The names that are not
// the file's (the subject, the results file and the parameter file's own name) stay as they are.
void takeParameters(TestState& test, TestParameters params, OutputRead output);

// Splits a pair value at its first comma; without a comma the whole value is the second name.
Pdata splitPair(std::int32_t index, std::string_view value);

// The setup window's line for a pair: "0 a.wav b.wav".
std::string listLine(const Pdata& pair);

} // namespace sonmira::setup
