// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SpinPause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace sonmira::media {
namespace {

using Clock = std::chrono::steady_clock;

// Records each pause it is told of and when, as the player keeps them.
class PauseLog : public PauseListener {
public:
    void pauseBegins(std::uint32_t ms) override { told.push_back({ms, Clock::now()}); }
    struct Told {
        std::uint32_t ms;
        Clock::time_point at;
    };
    std::vector<Told> told;
};

TEST(SpinPause, TellsItsListenerOfEachPauseAsItBegins) {
    PauseLog log;
    SpinPause pause(log);
    for (const std::uint32_t ms : {0u, 20u, 0u}) {
        const Clock::time_point start = Clock::now();
        pause.Delay(ms);
        const Clock::time_point end = Clock::now();
        ASSERT_FALSE(log.told.empty());
        EXPECT_EQ(log.told.back().ms, ms);
        // Told first, then waited: the player needs the pause before it is over.
        EXPECT_GE(end - log.told.back().at, std::chrono::milliseconds(ms)) << ms << " ms";
        EXPECT_GE(log.told.back().at, start);
    }
    EXPECT_EQ(log.told.size(), 3u);
}

TEST(SpinPause, LastsAtLeastTheGivenMilliseconds) {
    SpinPause pause;
    for (const std::uint32_t ms : {1u, 7u, 30u}) {
        const Clock::time_point start = Clock::now();
        pause.Delay(ms);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

} // namespace
} // namespace sonmira::media
