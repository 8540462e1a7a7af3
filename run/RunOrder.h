// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RandomSource.h"
#include "run/TrialTable.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sonmira::run {

// The number naming a state: the high word times 2^32 plus the low word. seed=N starts a run
// from the state N names, so the seed of any run's starting state replays that run.
std::uint64_t seedOf(RandomSource::State state);
RandomSource::State stateOf(std::uint64_t seed);

// FNV-1a, 64 bits (offset basis 0xCBF29CE484222325, prime 0x100000001B3), over the name's
// bytes as typed; the 64 bits are the whole state, so nothing is folded. Plain integer
// arithmetic on bytes: the same name gives the same seed on every machine and build.
std::uint64_t subjectSeed(std::string_view subject);

// Nanoseconds since 1970 on the system clock, taken as a seed.
std::uint64_t clockSeed();

// Sets `random` where a run starts by `seed` (a ProgramStart seed leaves it where the last run
// ended) and returns the seed of that state. `clockNow` is the seed a Clock seed takes.
std::uint64_t startRun(const setup::SeedSetting& seed, std::string_view subject,
                       RandomSource& random, std::uint64_t clockNow);

// The table of the next repetition. NoDoublets redraws, from the same source, while the table
// would open with `lastHeard`, the pair the repetition before ended on; with fewer than two
// pairs every table opens with it, so none is redrawn.
std::vector<Plist> drawRepetition(const std::vector<setup::Pdata>& pairs, RandomSource& random,
                                  setup::TrialOrder order, std::optional<std::int32_t> lastHeard);

// The pair a repetition ended on; none for an empty table.
std::optional<std::int32_t> lastPair(const std::vector<Plist>& trials);

struct PresentedTrial {
    std::int32_t Index = 0; // the pair
    std::int32_t order = 0; // its order bit
    bool operator==(const PresentedTrial&) const = default;
};

struct PresentedRun {
    std::uint64_t seed = 0; // the seed of the state the run started from
    std::vector<std::vector<PresentedTrial>> repetitions;
};

// The trials a complete run (no STOP) would present, drawn as the trial loop draws them: the
// start by the seed, the table thrown away, then per repetition a table and its order bits.
PresentedRun presentRun(const setup::TestParameters& params,
                        const setup::TrialOrderSettings& settings, std::string_view subject,
                        RandomSource& random, std::uint64_t clockNow);

} // namespace sonmira::run
