// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/EventMoment.h"

namespace sonmira::run {

std::chrono::steady_clock::time_point eventMoment(std::uint64_t stampMs,
                                                  std::chrono::steady_clock::time_point delivered,
                                                  std::chrono::steady_clock::time_point earliest) {
    using std::chrono::milliseconds;
    if (stampMs == 0)
        return delivered;
    const auto deliveredMs =
        std::chrono::duration_cast<milliseconds>(delivered.time_since_epoch()).count();
    // Modulo 2^32 like the stamp itself, so a stamp from before a wrap stays a short age; one
    // from the future becomes an age of weeks and fails the earliest bound.
    const std::uint32_t age =
        static_cast<std::uint32_t>(deliveredMs) - static_cast<std::uint32_t>(stampMs);
    const std::chrono::steady_clock::time_point made{milliseconds(deliveredMs - age)};
    return made < earliest ? delivered : made;
}

} // namespace sonmira::run
