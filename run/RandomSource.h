// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sonmira::run {

// The program's one random source: a 64-bit state, seen as a high and a low word, shared by
// two linear congruential draws. It starts from the same state at every program start and is
// reseeded only by a run whose parameter file has a seed key, so without one every start
// gives the same trial orders.
class RandomSource {
public:
    struct State {
        std::uint32_t low = 0;
        std::uint32_t high = 0;

        bool operator==(const State&) const = default;
    };

    // The state at program start: low 1, high 0, with the first Rand15 already dropped.
    RandomSource();
    explicit RandomSource(State state) : m_state(state) {}

    State state() const { return m_state; }

    // 0..32767; changes the low word only.
    std::uint32_t Rand15();
    // 0..2147483647; changes both words.
    std::uint32_t Rand31();
    // Rand31() % n, or 0 without a draw when n is 0.
    std::uint32_t RandomBelow(std::uint32_t n);

private:
    State m_state;
};

} // namespace sonmira::run
