// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/PairScheduler.h"

#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace sonmira::media {
namespace {

using Clock = ScheduledStream::Clock;
using Samples = std::vector<std::int16_t>;
using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr std::int64_t kPeriod = 480; // 10 ms
constexpr std::int64_t kLatency = 960;

// A mono 16-bit stream on a virtual clock: its callback renders a period every period, on
// time, and each frame is heard kLatency frames after it is rendered. Waiting moves the clock
// on to the next callback or the deadline, so a pair plays in no time. `dryBefore` says of a
// callback (by its first frame) whether the device ran dry before it; `stopAfter` callbacks,
// none come any more, with `stops` the stream stopping by itself. Keeps every frame rendered.
// It does not model a callback thread held up: lateness comes from calls placed in the past.
class FakeStream : public ScheduledStream {
public:
    FakeStream() {
        // Steady before the first sound, as a real stream is when it opens.
        for (int i = 0; i < 10; ++i)
            callback();
    }

    const StreamFormat& format() const override { return m_format; }
    FrameRenderer& renderer() override { return m_renderer; }
    const FrameRenderer& renderer() const override { return m_renderer; }
    std::int64_t period() const override { return kPeriod; }
    std::int64_t latencyFrames() const override { return kLatency; }
    Clock::time_point heardAt(std::int64_t frame) const override {
        return m_renderer.timeOf(frame + kLatency);
    }
    bool timestamped() const override { return false; }
    bool active() const override { return !m_stopped; }
    Clock::time_point now() const override { return m_now; }
    bool waitFor(const std::function<bool()>& done, Clock::time_point deadline) override {
        while (!done()) {
            if (m_next > deadline) {
                m_now = std::max(m_now, deadline);
                return done();
            }
            m_now = m_next;
            callback();
        }
        return true;
    }

    std::function<bool(std::int64_t start)> dryBefore = [](std::int64_t) { return false; };
    std::uint64_t stopAfter = std::numeric_limits<std::uint64_t>::max();
    bool stops = false;
    Samples rendered;

private:
    void callback() {
        if (m_renderer.callbacks() >= stopAfter) {
            m_next = Clock::time_point::max();
            m_stopped = stops;
            return;
        }
        std::vector<unsigned char> buffer(kPeriod * sizeof(std::int16_t));
        m_renderer.render(buffer.data(), kPeriod, dryBefore(m_renderer.rendered()), m_now);
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.data());
        rendered.insert(rendered.end(), samples, samples + kPeriod);
        m_next = m_now + std::chrono::duration_cast<Clock::duration>(spanOf(kPeriod, kRate));
    }

    StreamFormat m_format{kRate, 1, SampleFormat::Int16};
    FrameRenderer m_renderer{kRate, sizeof(std::int16_t)};
    Clock::time_point m_now = Clock::now();
    Clock::time_point m_next = m_now;
    bool m_stopped = false;
};

class PairSchedulerTest : public ::testing::Test {
protected:
    SoundFile sound(const std::string& name, std::size_t frames, std::uint32_t seed,
                    Samples& samples) const {
        samples = testaudio::noise(frames, seed);
        const std::string path = m_folder / name;
        testaudio::writeSound(path, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
        return SoundFile::read(path);
    }

    PairTiming playPair(std::uint32_t isiMs, Clock::duration callBefore = {}) {
        return m_scheduler.playPair(sound("first.wav", 4800, 1, m_first), isiMs,
                                    sound("second.wav", 2400, 2, m_second),
                                    m_stream.now() - callBefore);
    }

    Samples renderedAt(std::int64_t frame, std::size_t frames) const {
        const auto from = m_stream.rendered.begin() + frame;
        return Samples(from, from + static_cast<std::ptrdiff_t>(frames));
    }

    sonmira::testing::TempFolder m_folder;
    FakeStream m_stream;
    PairScheduler::Counters m_counters;
    PairScheduler m_scheduler{m_stream, {}, std::chrono::seconds(2), m_counters};
    Samples m_first;
    Samples m_second;
};

TEST_F(PairSchedulerTest, PairIsRenderedWholeWithThePauseToTheFrameBetween) {
    const Clock::time_point call = m_stream.now();
    const PairTiming timing = playPair(50);
    // The call lasts the pair's length from the call, to the nanosecond on this clock, so the
    // next sound is placed as the caller waited.
    EXPECT_EQ(m_stream.now() - call,
              std::chrono::duration_cast<Clock::duration>(spanOf(4800 + 2400 + 2400, kRate)));
    m_scheduler.drain();
    const std::int64_t firstAt = m_stream.renderer().firstFrame(0);
    const std::int64_t secondAt = firstAt + 4800 + 2400;
    EXPECT_EQ(timing.isiFrames, 2400);
    EXPECT_EQ(timing.gapFrames, 2400);
    EXPECT_EQ(renderedAt(firstAt, m_first.size()), m_first);
    EXPECT_EQ(renderedAt(firstAt + 4800, 2400), Samples(2400, 0));
    EXPECT_EQ(renderedAt(secondAt, m_second.size()), m_second);
    // Both onsets on one tie, each heard the output's latency after it was rendered.
    EXPECT_EQ(timing.firstOnset, m_stream.heardAt(firstAt));
    EXPECT_EQ(timing.secondOnset - timing.firstOnset,
              std::chrono::duration_cast<Clock::duration>(spanOf(4800 + 2400, kRate)));
    EXPECT_EQ(timing.secondEnd - timing.secondOnset,
              std::chrono::duration_cast<Clock::duration>(spanOf(2400, kRate)));
    EXPECT_FALSE(timing.late);
    EXPECT_EQ(timing.firstLateFrames + timing.secondLateFrames, 0);
    EXPECT_FALSE(timing.firstSplit || timing.secondSplit || timing.gapStretched);
    EXPECT_EQ(timing.underruns, 0U);
    EXPECT_EQ(m_counters.sounds, 2U);
    EXPECT_EQ(m_counters.paused, 1U);
}

TEST_F(PairSchedulerTest, CallHeldUpPastTheMarginIsLateAndKeepsTheGap) {
    // A pair placed on the clock of the one before, whose call came 100 ms before it reached
    // the stream: far past the margin.
    playPair(50);
    const PairTiming timing = playPair(50, milliseconds(100));
    EXPECT_TRUE(timing.late);
    EXPECT_GT(timing.firstLateFrames, 0);
    EXPECT_EQ(timing.secondLateFrames, 0) << "the second is late only by what it adds";
    EXPECT_EQ(timing.gapFrames, 2400);
    EXPECT_EQ(m_counters.late, 1U);
}

// Where the device runs dry says which event it is: inside a sound splits it, between the two
// lengthens the gap; each comes back once, with the underrun counted. The second sound is long
// enough for the place it runs dry in to be rendered before the call returns (it returns the
// pair's length after its call, a margin before the last frames are rendered).
TEST_F(PairSchedulerTest, DeviceRunDryIsReportedWhereItHappened) {
    struct Case {
        const char* name;
        // From the first sound's first frame: the callback start the device runs dry before.
        std::int64_t dryAt;
        bool firstSplit;
        bool gapStretched;
        bool secondSplit;
    };
    const Case cases[] = {
        {"InsideTheFirst", 2 * kPeriod, true, false, false},
        {"InTheGap", 4800 + kPeriod, false, true, false},
        {"InsideTheSecond", 4800 + 2400 + kPeriod, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStream stream;
        PairScheduler::Counters counters;
        PairScheduler scheduler(stream, {}, std::chrono::seconds(2), counters);
        bool dried = false;
        stream.dryBefore = [&](std::int64_t start) {
            const std::int64_t first = stream.renderer().firstFrame(0);
            if (dried || first < 0 || start < first + c.dryAt)
                return false;
            return dried = true;
        };
        const PairTiming timing =
            scheduler.playPair(sound("first.wav", 4800, 1, m_first), 50,
                               sound("second.wav", 9600, 2, m_second), stream.now());
        EXPECT_EQ(timing.firstSplit, c.firstSplit);
        EXPECT_EQ(timing.gapStretched, c.gapStretched);
        EXPECT_EQ(timing.secondSplit, c.secondSplit);
        EXPECT_EQ(timing.underruns, 1U);
        scheduler.drain();
        EXPECT_EQ(counters.split + counters.gapsStretched, 1U);
    }
}

TEST_F(PairSchedulerTest, OutputThatStopsTakingSamplesFailsNamingWhatHappened) {
    struct Case {
        const char* name;
        bool stops;
        const char* message;
    };
    const Case cases[] = {
        {"Stalled", false, "the sound output took no samples for 50 ms"},
        {"StoppedByItself", true, "the sound output failed while playing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStream stream;
        PairScheduler::Counters counters;
        PairScheduler scheduler(stream, {}, milliseconds(50), counters);
        // Callbacks stop 120 ms after the call: the first sound's 100 ms are over, and the
        // stall is seen (within twice its limit) well before the pair's 350 ms.
        stream.stopAfter = stream.renderer().callbacks() + 12;
        stream.stops = c.stops;
        try {
            scheduler.playPair(sound("first.wav", 4800, 1, m_first), 50,
                               sound("second.wav", 9600, 2, m_second), stream.now());
            ADD_FAILURE() << "no error";
        } catch (const OutputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(scheduler.playing(), 1) << "the second was playing when it failed";
    }
}

TEST_F(PairSchedulerTest, SoundAloneIsHeardWholeAndDrainedWithTheLatency) {
    const PairScheduler::Heard heard =
        m_scheduler.playOne(sound("alone.wav", 2400, 3, m_first), m_stream.now());
    const std::int64_t at = m_stream.renderer().firstFrame(0);
    EXPECT_EQ(heard.start, m_stream.heardAt(at));
    EXPECT_EQ(heard.end - heard.start,
              std::chrono::duration_cast<Clock::duration>(spanOf(2400, kRate)));
    EXPECT_FALSE(heard.late || heard.split);
    m_scheduler.drain();
    EXPECT_EQ(renderedAt(at, m_first.size()), m_first);
    EXPECT_GE(m_stream.renderer().rendered(), at + 2400 + kLatency);
}

} // namespace
} // namespace sonmira::media
