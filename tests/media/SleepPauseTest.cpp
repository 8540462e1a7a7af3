// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SleepPause.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <cstdint>

namespace sonmira::media {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SleepPause, LastsAtLeastTheGivenMilliseconds) {
    SleepPause pause;
    for (const std::uint32_t ms : {0u, 1u, 7u, 30u, 1001u}) {
        const Clock::time_point start = Clock::now();
        pause.Delay(ms);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

// A signal handled meanwhile (a timer, a child ending) wakes the sleep early; the pause must
// still last its length.
TEST(SleepPause, ASignalDoesNotShortenIt) {
    struct sigaction handler {};
    handler.sa_handler = [](int) {};
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &handler, &previous), 0); // no SA_RESTART
    itimerval every2ms{{0, 2000}, {0, 2000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every2ms, nullptr), 0);

    const Clock::time_point start = Clock::now();
    SleepPause().Delay(40);
    const Clock::duration lasted = Clock::now() - start;

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(lasted, std::chrono::milliseconds(40));
}

} // namespace
} // namespace sonmira::media
