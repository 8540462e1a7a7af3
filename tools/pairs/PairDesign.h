// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace sonmira::pairs {

enum class Design {
    All,           // every ordered pair, same pairs included
    SameDifferent, // each sound with itself, and every two sounds in both orders
    Continuum,     // each sound with itself, and the sounds STEP apart in both orders
};

// Two sounds by their position in the list given.
struct SoundPair {
    std::size_t first = 0;
    std::size_t second = 0;

    bool operator==(const SoundPair&) const = default;
};

class DesignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pairs of `design` over `sounds` sounds: the same pairs first, in the order the sounds
// were given, then the different pairs, each followed by its reverse. `step` counts only for
// Continuum. Throws DesignError when the design gives no "different" pair: fewer than two
// sounds, or a step of 0 or not shorter than the continuum.
std::vector<SoundPair> designPairs(Design design, std::size_t sounds, std::size_t step = 1);

} // namespace sonmira::pairs
