// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TrialTable.h"

#include <cstddef>
#include <numeric>
#include <utility>

namespace sonmira::run {

namespace {

// Each draw is below this range and is scaled down to the positions still unshuffled.
constexpr std::uint32_t kDrawRange = 32767;

} // namespace

std::vector<Plist> RandomiseList(const std::vector<setup::Pdata>& pairs, RandomSource& random) {
    const std::size_t n = pairs.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});

    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t draw = random.RandomBelow(kDrawRange);
        // The exact product: draw * (n - i) outgrows a signed 32-bit int beyond 65538 pairs.
        const auto k = static_cast<std::size_t>(draw * (n - i) / kDrawRange);
        // This fills slot n-1-i from the back. At i = n-1, k is always 0, so the last swap changes
        // nothing.
        std::swap(order[n - 1 - i], order[k]);
    }

    std::vector<Plist> trials;
    trials.reserve(n);
    for (const std::size_t position : order) {
        const setup::Pdata& pair = pairs[position];
        trials.push_back({static_cast<std::int32_t>(position), pair.Stim1, pair.Stim2});
    }
    return trials;
}

std::int32_t orderBit(RandomSource& random) {
    // The parity of one Rand15 draw: 0 plays Stim1 first.
    return static_cast<std::int32_t>(random.Rand15() % 2);
}

} // namespace sonmira::run
