// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/FrameRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace sonmira::media {
namespace {

using Clock = FrameRenderer::Clock;
using Samples = std::vector<std::int16_t>;
using std::chrono::milliseconds;

constexpr int kRate = 48000;

// A mono sound whose samples are first, first + 1, ...: each frame says where in which sound
// it came from.
Samples sound(std::int64_t frames, std::int16_t first) {
    Samples samples(static_cast<std::size_t>(frames));
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

// The output callback driven by hand: each call renders the next block at a moment of a fake
// device clock, the way PortAudio's callback thread would, and keeps every frame heard.
class FrameRendererTest : public ::testing::Test {
protected:
    Samples render(std::int64_t count, Clock::time_point now, bool underflow = false) {
        Samples block(static_cast<std::size_t>(count), -1);
        m_renderer.render(reinterpret_cast<unsigned char*>(block.data()), count, underflow, now);
        m_heard.insert(m_heard.end(), block.begin(), block.end());
        return block;
    }
    // Blocks of `count` frames until `frames` have been rendered, each on time.
    void renderUntil(std::int64_t frames, std::int64_t count = 256) {
        while (m_renderer.rendered() < frames)
            render(count, m_start + std::chrono::nanoseconds(m_renderer.rendered() * 1'000'000'000 /
                                                             kRate));
    }
    // The frames heard in [from, to).
    Samples heard(std::int64_t from, std::int64_t to) const {
        return Samples(m_heard.begin() + from, m_heard.begin() + to);
    }

    FrameRenderer m_renderer{kRate, sizeof(std::int16_t)};
    const Clock::time_point m_start = Clock::now();
    Samples m_heard;
};

TEST_F(FrameRendererTest, RendersAQueuedSoundFromItsFrameAndSilenceAroundIt) {
    renderUntil(512);
    const Samples a = sound(300, 1);
    ASSERT_EQ(m_renderer.freeSlot(), 0);
    m_renderer.queue(0, a.data(), 300, 600);
    // Queued, not yet taken by the callback.
    EXPECT_EQ(m_renderer.startDelay(0), -1);
    EXPECT_EQ(m_renderer.firstFrame(0), -1);
    EXPECT_FALSE(m_renderer.finished(0));
    EXPECT_EQ(m_renderer.freeSlot(), 1);

    renderUntil(768);
    EXPECT_EQ(m_renderer.startDelay(0), 0);
    EXPECT_EQ(m_renderer.firstFrame(0), 600);
    EXPECT_FALSE(m_renderer.finished(0)) << "its last frames are still to come";
    renderUntil(1024);
    EXPECT_TRUE(m_renderer.finished(0));
    EXPECT_EQ(m_renderer.freeSlot(), 0);
    EXPECT_EQ(m_renderer.rendered(), 1024);

    EXPECT_EQ(heard(0, 600), Samples(600, 0));
    EXPECT_EQ(heard(600, 900), a);
    EXPECT_EQ(heard(900, 1024), Samples(124, 0));
}

TEST_F(FrameRendererTest, ASoundQueuedForAFrameAlreadyRenderedStartsWholeOnTheNextBlock) {
    renderUntil(512);
    const Samples a = sound(100, 1);
    m_renderer.queue(0, a.data(), 100, 40);
    renderUntil(768);
    EXPECT_EQ(m_renderer.startDelay(0), 512 - 40);
    EXPECT_EQ(m_renderer.firstFrame(0), 512);
    EXPECT_TRUE(m_renderer.finished(0));
    EXPECT_EQ(heard(512, 612), a) << "its head is not lost";
    EXPECT_EQ(heard(612, 768), Samples(156, 0));
}

TEST_F(FrameRendererTest, SoundsStartInTheOrderQueuedNeverInsideTheOneBefore) {
    const Samples a = sound(300, 1);
    const Samples b = sound(200, 1001);
    // The later sound in the lower slot: the order is the queue's, not the slots'.
    m_renderer.queue(2, a.data(), 300, 100);
    m_renderer.queue(0, b.data(), 200, 150);
    renderUntil(1024);
    EXPECT_EQ(m_renderer.startDelay(2), 0);
    EXPECT_EQ(m_renderer.startDelay(0), 400 - 150);
    EXPECT_EQ(heard(100, 400), a);
    EXPECT_EQ(heard(400, 600), b);
    EXPECT_EQ(heard(600, 1024), Samples(424, 0));
}

// A pair's second sound follows the first's end by its gap wherever the first started, on
// time or late, queued before the callback took the first or after.
struct FollowCase {
    const char* name;
    std::int64_t renderedBefore; // frames rendered before the pair is queued
    bool secondAfterACallback;
};

void PrintTo(const FollowCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameRendererFollow : public FrameRendererTest,
                            public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FrameRendererFollow, SecondSoundStartsTheGapAfterTheFirstEnds) {
    const FollowCase& c = GetParam();
    renderUntil(c.renderedBefore);
    const Samples a = sound(300, 1);
    const Samples b = sound(200, 1001);
    m_renderer.queue(0, a.data(), 300, 512);
    if (c.secondAfterACallback)
        renderUntil(c.renderedBefore + 256);
    m_renderer.queueAfterPrevious(1, b.data(), 200, 100, 912);
    renderUntil(3072);

    const std::int64_t firstAt = m_renderer.firstFrame(0);
    EXPECT_EQ(firstAt, 512 + m_renderer.startDelay(0));
    EXPECT_EQ(heard(firstAt, firstAt + 300), a);
    EXPECT_EQ(heard(firstAt + 300, firstAt + 400), Samples(100, 0));
    EXPECT_EQ(heard(firstAt + 400, firstAt + 600), b);
    EXPECT_EQ(m_renderer.startDelay(1), m_renderer.startDelay(0));
    // The frames the pair was placed on say the gap that was heard.
    EXPECT_EQ(m_renderer.firstFrame(1) - (firstAt + 300), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FrameRendererFollow,
    ::testing::Values(FollowCase{"OnTime", 256, false},
                      FollowCase{"SecondQueuedAfterTheFirstStarted", 256, true},
                      FollowCase{"FirstLate", 1024, false},
                      FollowCase{"FirstLateSecondQueuedAfterACallback", 1024, true}),
    [](const ::testing::TestParamInfo<FollowCase>& row) { return row.param.name; });

// A pair handed over as one: however the callback thread runs against the queueing, the
// second sound starts exactly the gap after the first, never past a frame already rendered.
TEST_F(FrameRendererTest, PairQueuedTogetherKeepsItsGapAgainstARunningCallback) {
    std::atomic<bool> stop{false};
    std::thread callback([&] {
        std::vector<std::int16_t> block(8);
        while (!stop.load())
            m_renderer.render(reinterpret_cast<unsigned char*>(block.data()), 8, false,
                              Clock::now());
    });
    const Samples a = sound(1, 1);
    const Samples b = sound(1, 2);
    int kept = 0;
    constexpr int kPairs = 2000;
    for (int i = 0; i < kPairs; ++i) {
        m_renderer.queuePair(0, a.data(), 1, 1, b.data(), 1, 1);
        while (!m_renderer.finished(0) || !m_renderer.finished(1))
            std::this_thread::yield();
        kept += m_renderer.firstFrame(1) == m_renderer.firstFrame(0) + 2;
    }
    stop = true;
    callback.join();
    EXPECT_EQ(kept, kPairs);
}

TEST_F(FrameRendererTest, UnderrunInsideASoundSplitsItAndOnlyIt) {
    const Samples before = sound(100, 1);
    const Samples inside = sound(600, 201);
    const Samples after = sound(100, 901);
    m_renderer.queue(0, before.data(), 100, 0);
    m_renderer.queue(1, inside.data(), 600, 256);
    m_renderer.queue(2, after.data(), 100, 1024);
    render(256, m_start);
    // The device ran dry between the first two sounds, then inside the second, then right
    // before the third: only the second has silence inside.
    render(256, m_start + milliseconds(20), true);
    render(512, m_start + milliseconds(40), true);
    render(256, m_start + milliseconds(60), true);
    render(256, m_start + milliseconds(70));
    EXPECT_FALSE(m_renderer.split(0));
    EXPECT_TRUE(m_renderer.split(1));
    EXPECT_FALSE(m_renderer.split(2));
}

TEST_F(FrameRendererTest, UnderrunInAPairsGapIsToldApartFromOneInItsSounds) {
    const Samples a = sound(256, 1);
    const Samples b = sound(256, 301);
    m_renderer.queue(0, a.data(), 256, 256);
    m_renderer.queueAfterPrevious(1, b.data(), 256, 512, 1024);
    render(256, m_start);
    render(256, m_start + milliseconds(10), true); // before the first began
    render(256, m_start + milliseconds(20), true); // after it ended, in the gap
    EXPECT_TRUE(m_renderer.gapStretched(1));
    EXPECT_FALSE(m_renderer.split(0));
    renderUntil(2048);
    EXPECT_FALSE(m_renderer.split(1));
}

TEST_F(FrameRendererTest, AllSlotsInUseLeaveNoneFreeUntilOneEnds) {
    std::vector<Samples> sounds;
    for (int i = 0; i < FrameRenderer::kSlots; ++i)
        sounds.push_back(sound(100, static_cast<std::int16_t>(1 + 100 * i)));
    for (int i = 0; i < FrameRenderer::kSlots; ++i)
        m_renderer.queue(m_renderer.freeSlot(), sounds[static_cast<std::size_t>(i)].data(), 100,
                         100 * i);
    EXPECT_EQ(m_renderer.freeSlot(), -1);
    renderUntil(128, 128);
    EXPECT_EQ(m_renderer.freeSlot(), 0);
    renderUntil(512, 128);
    EXPECT_EQ(heard(0, 400), sound(400, 1));
}

// The callback thread is woken late, never early: the earliest callback relative to the frames
// it rendered ties frames to the clock, and later, later-woken ones do not move it.
TEST_F(FrameRendererTest, TiesFramesToTheEarliestCallback) {
    const auto at = [this](int ms) { return m_start + milliseconds(ms); };
    render(480, at(3));  // frames 0-479, woken 3 ms late
    render(480, at(10)); // frames 480-959, on time
    render(480, at(25)); // frames 960-1439, woken 5 ms late
    EXPECT_EQ(m_renderer.framesAt(at(10)), 480);
    EXPECT_EQ(m_renderer.framesAt(at(30)), 1440);
    EXPECT_EQ(m_renderer.framesAt(at(31)) - m_renderer.framesAt(at(30)), 48);
    EXPECT_EQ(m_renderer.callbacks(), 3u);
    EXPECT_EQ(m_renderer.largestBuffer(), 480);
}

// timeOf() undoes framesAt(): frames map to the moments the earliest callback ties them to,
// and an earlier-woken callback later moves every moment at once.
TEST_F(FrameRendererTest, MapsFramesBackToTheMomentsTheEarliestCallbackTiesThemTo) {
    const auto at = [this](int ms) { return m_start + milliseconds(ms); };
    render(480, at(3));
    render(480, at(10)); // on time: frame 480 at 10 ms, 48 frames a millisecond
    render(480, at(25));
    EXPECT_EQ(m_renderer.timeOf(0), at(0));
    EXPECT_EQ(m_renderer.timeOf(480), at(10));
    EXPECT_EQ(m_renderer.timeOf(1440 + 48), at(31));
    for (const std::int64_t frame : {0, 1, 479, 47999, 4'800'000})
        EXPECT_EQ(m_renderer.framesAt(m_renderer.timeOf(frame)), frame) << frame;

    render(480, at(28)); // frames 1440-1919, 2 ms earlier than the tie said
    EXPECT_EQ(m_renderer.timeOf(0), at(-2));
}

TEST_F(FrameRendererTest, CountsTheCallbacksThatFollowedAnUnderrun) {
    render(256, m_start);
    render(512, m_start + milliseconds(20), true);
    render(256, m_start + milliseconds(40), true);
    EXPECT_EQ(m_renderer.underruns(), 2u);
    EXPECT_EQ(m_renderer.largestBuffer(), 512);
}

// The hand-over across threads, as in the program: the callback runs on a thread of its own
// while the playing thread queues sounds into slots it frees, so that the thread sanitizer
// build sees every hand-over. The fake device renders only the frames it has been allowed, so
// the test needs no clock and no sleep, and what it hears is still exact.
TEST(FrameRendererThreads, EverySoundIsHeardWholeInOrderWhileTheCallbackRuns) {
    constexpr int kSounds = 12;
    constexpr std::int64_t kFrames = 150;
    constexpr std::int64_t kBlock = 64;
    FrameRenderer renderer(kRate, sizeof(std::int16_t));
    std::vector<Samples> sounds;
    for (int i = 0; i < kSounds; ++i)
        sounds.push_back(sound(kFrames, static_cast<std::int16_t>(1 + kFrames * i)));

    std::atomic<std::int64_t> allowed{kBlock};
    std::atomic<bool> stop{false};
    Samples heard;
    heard.reserve(1 << 16);
    std::thread device([&] {
        Samples block(kBlock);
        while (!stop.load(std::memory_order_relaxed)) {
            if (renderer.rendered() >= allowed.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                continue;
            }
            renderer.render(reinterpret_cast<unsigned char*>(block.data()), kBlock, false,
                            Clock::now());
            heard.insert(heard.end(), block.begin(), block.end());
        }
    });
    // Lets the device run a few blocks ahead of what it has rendered, never more. Relaxed: the
    // sounds must reach the callback through the renderer's own hand-over, nothing else.
    const auto allowAhead = [&] {
        allowed.store(renderer.rendered() + 4 * kBlock, std::memory_order_relaxed);
    };
    for (const Samples& next : sounds) {
        int slot = -1;
        while ((slot = renderer.freeSlot()) < 0) {
            allowAhead();
            std::this_thread::yield();
        }
        renderer.queue(slot, next.data(), kFrames, renderer.rendered() + kBlock / 2);
        allowAhead();
    }
    const std::int64_t end = renderer.rendered() + kSounds * kFrames + 2 * kBlock;
    allowed.store(end, std::memory_order_relaxed);
    while (renderer.rendered() < end)
        std::this_thread::yield();
    stop.store(true, std::memory_order_relaxed);
    device.join();

    Samples sounded;
    for (const std::int16_t sample : heard)
        if (sample != 0)
            sounded.push_back(sample);
    EXPECT_EQ(sounded, sound(kSounds * kFrames, 1)) << "each sound whole, in the order queued";
    for (int i = 0; i < kSounds; ++i) {
        // Each sound's frames are contiguous: nothing else inside it, no frame of it lost.
        const auto start =
            std::find(heard.begin(), heard.end(), static_cast<std::int16_t>(1 + kFrames * i));
        ASSERT_NE(start, heard.end());
        EXPECT_EQ(Samples(start, start + kFrames), sounds[static_cast<std::size_t>(i)])
            << "sound " << i;
    }
}

} // namespace
} // namespace sonmira::media
