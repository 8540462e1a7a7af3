// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ReadTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sonmira::media::server {
namespace {

// A sink's monitor as a loaded machine records it: the server hands over blocks of
// `blockFrames` as its clock (`ppm` off the nominal rate) renders them, the recorder reads
// `readFrames` at a time, and a read returns when its last frame has come, late by whatever
// the scheduler adds to that block's delivery. A recording may lose three blocks at one moment.
struct MonitorCase {
    const char* name;
    int rate;
    std::vector<int> blockFrames; // repeated in turn
    int readFrames;
    double ppm;
    double lostAtSeconds = 0; // nothing lost when 0
};

void PrintTo(const MonitorCase& monitor, std::ostream* out) {
    *out << monitor.name;
}

constexpr double kSeconds = 20;
constexpr double kLostBlocks = 3;
// Frames tied across a lost stretch are placed as if nothing had been lost.
constexpr double kSpoiledSeconds = 2.5;

class ReadTimelineTest : public ::testing::TestWithParam<MonitorCase> {
protected:
    double lostFrames() const {
        return GetParam().lostAtSeconds > 0 ? kLostBlocks * GetParam().blockFrames.front() : 0;
    }

    // The true offset of recorded frame `frame` against its nominal moment, in ns.
    double trueOffset(double frame) const {
        const MonitorCase& monitor = GetParam();
        const double played =
            frame + (frame > monitor.lostAtSeconds * monitor.rate ? lostFrames() : 0);
        return played * 1e9 / (monitor.rate * (1 + monitor.ppm * 1e-6)) -
               frame * 1e9 / monitor.rate;
    }

    // Most blocks come late by up to 3 ms, one in ten within 20 us.
    ReadTimeline recordLoaded(std::uint32_t seed) const {
        const MonitorCase& monitor = GetParam();
        std::mt19937 random(seed);
        const auto fraction = [&random] { return static_cast<double>(random()) / random.max(); };
        ReadTimeline timeline(monitor.rate);
        double played = 0;
        double read = 0;
        for (std::size_t block = 0; played < kSeconds * monitor.rate; ++block) {
            played += monitor.blockFrames[block % monitor.blockFrames.size()];
            const double lostFrom = monitor.lostAtSeconds * monitor.rate;
            const double recorded = played - std::clamp(played - lostFrom, 0.0, lostFrames());
            const double lateness = fraction() < 0.1 ? 20'000 * fraction() : 3e6 * fraction();
            const double arrival =
                played * 1e9 / (monitor.rate * (1 + monitor.ppm * 1e-6)) + lateness;
            for (int inBurst = 0; read + monitor.readFrames <= recorded; ++inBurst) {
                read += monitor.readFrames;
                const double moment = arrival + 3'000.0 * inBurst;
                timeline.add({read, moment - read * 1e9 / monitor.rate});
            }
        }
        return timeline;
    }
};

// Every frame of the recording, from its first to its last second, placed within 0.1 ms of
// where the sink's clock put it, though almost every read came late; a lost stretch spoils
// only the seconds around it.
TEST_P(ReadTimelineTest, FramesTiedWithinATenthOfAMillisecondUnderLoad) {
    const MonitorCase& monitor = GetParam();
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const ReadTimeline timeline = recordLoaded(seed);
        double worst = 0;
        for (double seconds = 0; seconds < kSeconds - 0.1; seconds += 0.05) {
            if (monitor.lostAtSeconds > 0 &&
                std::abs(seconds - monitor.lostAtSeconds) < kSpoiledSeconds)
                continue;
            const double frame = std::round(seconds * monitor.rate);
            worst = std::max(worst, std::abs(timeline.offsetAt(frame) - trueOffset(frame)));
        }
        EXPECT_LE(worst / 1e6, 0.1) << "seed " << seed << ": off by up to " << worst / 1e6 << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Monitors, ReadTimelineTest,
                         // PipeWire's PulseAudio service hands over whole graph cycles, which reads
                         // of 1 ms divide evenly only every few cycles; PulseAudio's null sink
                         // at 44.1 kHz renders 220 and 221 frames in turn on a clock 180 ppm fast.
                         ::testing::Values(MonitorCase{"PipeWire44k", 44100, {1024}, 1024, 0},
                                           MonitorCase{"PipeWire48k", 48000, {1024}, 1024, 0},
                                           MonitorCase{"PulseAudio44k", 44100, {220, 221}, 44, 180},
                                           MonitorCase{"PulseAudio48k", 48000, {240}, 48, 0.7},
                                           MonitorCase{
                                               "LostStretch", 48000, {1024}, 1024, 0, 10.3}),
                         [](const auto& row) { return std::string(row.param.name); });

// No read yet: nothing is known, and nothing is guessed but the nominal rate.
TEST(ReadTimeline, WithoutReadsEveryFrameIsAtItsNominalMoment) {
    const ReadTimeline timeline(48000);
    EXPECT_EQ(timeline.offsetAt(0), 0);
    EXPECT_EQ(timeline.offsetAt(96000), 0);
}

} // namespace
} // namespace sonmira::media::server
