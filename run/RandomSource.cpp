// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RandomSource.h"

namespace sonmira::run {

namespace {

constexpr std::uint32_t kRand15Multiplier = 0x15A4E35;
// Not 0x15A4E35 widened: the high word is 0x15A and the low word 0x4E35.
constexpr std::uint64_t kRand31Multiplier = 0x0000015A'00004E35;

} // namespace

RandomSource::RandomSource() : m_state{1, 0} {
    Rand15();
}

std::uint32_t RandomSource::Rand15() {
    m_state.low = m_state.low * kRand15Multiplier + 1;
    return (m_state.low >> 16) & 0x7FFF;
}

std::uint32_t RandomSource::Rand31() {
    std::uint64_t state = (std::uint64_t{m_state.high} << 32) | m_state.low;
    state = state * kRand31Multiplier + 1;
    m_state.high = static_cast<std::uint32_t>(state >> 32);
    m_state.low = static_cast<std::uint32_t>(state);
    return m_state.high & 0x7FFFFFFF;
}

std::uint32_t RandomSource::RandomBelow(std::uint32_t n) {
    return n == 0 ? 0 : Rand31() % n;
}

} // namespace sonmira::run
