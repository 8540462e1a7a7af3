// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SleepPause.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

// The kernel's sleep as the pause asks for it. This program's own clock_nanosleep stands in
// for the C library's: while a test watches, it records each request and answers from a
// script at once, so a test sees exactly the deadline a pause waits for without spending the
// time; otherwise it sleeps as the kernel does.
namespace {

struct Request {
    clockid_t clock;
    int flags;
    timespec at;
};

struct Watch {
    bool on = false;
    std::vector<Request> requests;
    int interruptions = 0; // requests answered EINTR, as a signal would, before one succeeds
};

thread_local Watch watch;

} // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request,
                               timespec* remain) {
    if (!watch.on)
        return ::syscall(SYS_clock_nanosleep, clock, flags, request, remain) == 0 ? 0 : errno;
    watch.requests.push_back({clock, flags, *request});
    if (watch.interruptions > 0) {
        --watch.interruptions;
        return EINTR;
    }
    return 0;
}

namespace sonmira::media {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point momentOf(const timespec& at) {
    return Clock::time_point(std::chrono::seconds(at.tv_sec) +
                             std::chrono::nanoseconds(at.tv_nsec));
}

class SleepPauseDeadline : public ::testing::Test {
protected:
    SleepPauseDeadline() {
        watch = Watch{};
        watch.on = true;
    }
    ~SleepPauseDeadline() override { watch.on = false; }
};

// One absolute deadline on the monotonic clock, the pause's length after the call: never
// sooner (the lower side), and no later than the length after the moment the pause returned,
// which is all the clock can show of its upper side without spending the time.
TEST_F(SleepPauseDeadline, IsTheLengthFromTheCallOnTheMonotonicClock) {
    for (const std::uint32_t ms : {1u, 7u, 30u, 1001u}) {
        watch.requests.clear();
        const Clock::time_point before = Clock::now();
        SleepPause().Delay(ms);
        const Clock::time_point after = Clock::now();
        ASSERT_EQ(watch.requests.size(), 1u) << ms << " ms";
        const Request& asked = watch.requests.front();
        EXPECT_EQ(asked.clock, CLOCK_MONOTONIC) << ms << " ms";
        EXPECT_EQ(asked.flags, TIMER_ABSTIME) << ms << " ms";
        EXPECT_GE(momentOf(asked.at), before + std::chrono::milliseconds(ms)) << ms << " ms";
        EXPECT_LE(momentOf(asked.at), after + std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

// Woken by signals, it sleeps on to the same deadline, so it neither ends early nor grows by
// every interruption, and it ends once the kernel says the deadline has come.
TEST_F(SleepPauseDeadline, SleepsOnToTheSameDeadlineWhenWoken) {
    watch.interruptions = 3;
    SleepPause().Delay(40);
    ASSERT_EQ(watch.requests.size(), 4u);
    for (const Request& asked : watch.requests) {
        EXPECT_EQ(momentOf(asked.at), momentOf(watch.requests.front().at));
        EXPECT_EQ(asked.flags, TIMER_ABSTIME);
    }
}

TEST_F(SleepPauseDeadline, NoPauseDoesNotSleep) {
    SleepPause().Delay(0);
    EXPECT_TRUE(watch.requests.empty());
}

// A deadline passed is asked for as it is: the kernel returns at once for it.
TEST_F(SleepPauseDeadline, APassedDeadlineIsNotMovedOn) {
    const Clock::time_point passed = Clock::now() - std::chrono::seconds(1);
    sleepUntil(passed);
    ASSERT_EQ(watch.requests.size(), 1u);
    EXPECT_EQ(momentOf(watch.requests.front().at), passed);
}

} // namespace
} // namespace sonmira::media
