// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RandomSource.h"
#include "setup/TestState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::run {

// One trial of a repetition: a copy of the pair it presents.
struct Plist {
    std::int32_t Index = 0; // the pair's position in the pair table, from 0
    std::string Stim1;
    std::string Stim2;

    bool operator==(const Plist&) const = default;
};

// A new shuffled table presenting every pair once. Makes exactly pairs.size() Rand31 draws
// (none for no pairs), also in the last pass where the draw cannot change the order.
std::vector<Plist> RandomiseList(const std::vector<setup::Pdata>& pairs, RandomSource& random);

// Which sound of a trial plays first: 0 for Stim1, 1 for Stim2. One Rand15 draw.
std::int32_t orderBit(RandomSource& random);

} // namespace sonmira::run
