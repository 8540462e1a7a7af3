// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SpinPause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace sonmira::media {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SpinPause, LastsAtLeastTheGivenMilliseconds) {
    SpinPause pause;
    // Only lengths from 1 ms are tried here.
    for (const std::uint32_t ms : {1u, 7u, 30u}) {
        const Clock::time_point start = Clock::now();
        pause.Delay(ms);
        // Only a lower bound is asserted; how far the spin overruns its length is not checked.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

} // namespace
} // namespace sonmira::media
