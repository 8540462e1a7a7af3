// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunOrder.h"

#include <chrono>

namespace sonmira::run {

namespace {

// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325;
constexpr std::uint64_t kFnvPrime = 0x100000001B3;

} // namespace

// seedOf and stateOf undo each other, the high word being the top 32 bits: the state low 1, high 0
// is seed 1.
std::uint64_t seedOf(RandomSource::State state) {
    return (std::uint64_t{state.high} << 32) | state.low;
}

RandomSource::State stateOf(std::uint64_t seed) {
    return {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
}

// Each byte is hashed as unsigned, so names outside ASCII give the same seed wherever char is
// signed; an empty subject gives the offset basis.
std::uint64_t subjectSeed(std::string_view subject) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (const char c : subject) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t clockSeed() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

// ProgramStart keeps the source where earlier runs left it; every other source replaces it. Either
// way the state the run starts from comes back as the seed, and Number with that seed starts from
// the same state again.
std::uint64_t startRun(const setup::SeedSetting& seed, std::string_view subject,
                       RandomSource& random, std::uint64_t clockNow) {
    using Source = setup::SeedSetting::Source;
    switch (seed.source) {
    case Source::ProgramStart:
        return seedOf(random.state());
    case Source::Number:
        random = RandomSource(stateOf(seed.number));
        break;
    case Source::Subject:
        random = RandomSource(stateOf(subjectSeed(subject)));
        break;
    case Source::Clock:
        random = RandomSource(stateOf(clockNow));
        break;
    }
    return seedOf(random.state());
}

std::vector<Plist> drawRepetition(const std::vector<setup::Pdata>& pairs, RandomSource& random,
                                  setup::TrialOrder order, std::optional<std::int32_t> lastHeard) {
    std::vector<Plist> trials = RandomiseList(pairs, random);
    if (order == setup::TrialOrder::NoDoublets && lastHeard && pairs.size() >= 2) {
        // Draws again while the repetition would open with the pair heard last, so no pair comes
        // twice in a row across repetitions. Each draw again moves the source on. Fewer than two
        // pairs skips this, since one pair could never pass.
        while (trials.front().Index == *lastHeard)
            trials = RandomiseList(pairs, random);
    }
    return trials;
}

std::optional<std::int32_t> lastPair(const std::vector<Plist>& trials) {
    if (trials.empty())
        return std::nullopt;
    return trials.back().Index;
}

PresentedRun presentRun(const setup::TestParameters& params,
                        const setup::TrialOrderSettings& settings, std::string_view subject,
                        RandomSource& random, std::uint64_t clockNow) {
    PresentedRun run;
    run.seed = startRun(settings.seed, subject, random, clockNow);
    // This draw moves the source on before the first repetition; repetition 0 draws its own order,
    // as it has no pair heard last.
    std::vector<Plist> trials = RandomiseList(params.Pairs, random);
    for (std::int32_t rep = 0; rep < params.Repeats; ++rep) {
        trials = drawRepetition(params.Pairs, random, settings.order,
                                rep > 0 ? lastPair(trials) : std::nullopt);
        std::vector<PresentedTrial>& presented = run.repetitions.emplace_back();
        for (const Plist& trial : trials)
            presented.push_back({trial.Index, orderBit(random)});
    }
    return run;
}

} // namespace sonmira::run
