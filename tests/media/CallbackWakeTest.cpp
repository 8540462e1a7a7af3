// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/CallbackWake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sonmira::media {
namespace {

using Clock = CallbackWake::Clock;
using std::chrono::seconds;

// A callback thread that counts and signals as fast as it can: the waiter must see every
// count it waits for, however its checks and the signals interleave (a lost signal would
// leave it waiting for the ten-second deadline and fail).
TEST(CallbackWake, WaiterWokenForEveryChangeItWaitsFor) {
    CallbackWake wake;
    std::atomic<int> count{0};
    std::atomic<int> wanted{0};
    std::thread callback([&] {
        for (int i = 1; i <= 2000; ++i) {
            while (wanted.load() < i)
                std::this_thread::yield();
            count.store(i);
            wake.signal();
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        wanted.store(i);
        ASSERT_TRUE(wake.waitFor([&] { return count.load() >= i; }, Clock::now() + seconds(10)))
            << "wait " << i;
    }
    callback.join();
}

TEST(CallbackWake, DeadlineWithoutSignalEndsTheWaitUnmet) {
    CallbackWake wake;
    int checks = 0;
    EXPECT_FALSE(wake.waitFor(
        [&] {
            ++checks;
            return false;
        },
        Clock::now() + std::chrono::milliseconds(20)));
    EXPECT_EQ(checks, 2) << "checked at first and once more at the deadline";
    EXPECT_TRUE(wake.waitFor([] { return true; }, Clock::now() - seconds(1)));
}

} // namespace
} // namespace sonmira::media
