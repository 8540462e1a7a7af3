// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/PairDesign.h"

#include <string>

namespace sonmira::pairs {

std::vector<SoundPair> designPairs(Design design, std::size_t sounds, std::size_t step) {
    // These checks guarantee at least one "different" pair, and step counts only for Continuum:
    // All with 3 sounds ignores it.
    if (sounds < 2) {
        throw DesignError("a design needs at least two sounds, so that some pairs differ");
    }
    if (design == Design::Continuum && (step == 0 || step >= sounds)) {
        throw DesignError("a continuum step must be 1 to " + std::to_string(sounds - 1) + " for " +
                          std::to_string(sounds) + " sounds, not " + std::to_string(step));
    }
    std::vector<SoundPair> pairs;
    if (design == Design::All) {
        // All gives sounds² pairs in row order: for 3 sounds (0,0), (0,1), (0,2), (1,0) and so on,
        // nine in all.
        for (std::size_t i = 0; i < sounds; ++i) {
            for (std::size_t j = 0; j < sounds; ++j) {
                pairs.push_back({i, j});
            }
        }
        return pairs;
    }
    // The other two designs list the n same pairs first, then each different pair directly
    // followed by its reverse.
    for (std::size_t i = 0; i < sounds; ++i) {
        pairs.push_back({i, i});
    }
    for (std::size_t i = 0; i < sounds; ++i) {
        for (std::size_t j = i + 1; j < sounds; ++j) {
            // SameDifferent takes every i < j, adding n(n-1) pairs, while Continuum takes only j -
            // i == step: 3 sounds with step 1 give (0,0), (1,1), (2,2), (0,1), (1,0), (1,2),
            // (2,1).
            if (design == Design::SameDifferent || j - i == step) {
                pairs.push_back({i, j});
                pairs.push_back({j, i});
            }
        }
    }
    return pairs;
}

} // namespace sonmira::pairs
