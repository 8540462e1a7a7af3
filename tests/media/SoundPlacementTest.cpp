// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/placement/SoundPlacement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace sonmira::media {
namespace {

using namespace std::chrono_literals;
using Clock = SoundPlacement::Clock;

// An output stream's frame clock without a stream: it renders `rate` frames a second
// (times `speed`, for a device clock that runs fast or slow) in callbacks of `period`
// frames; `stall()` makes it run ahead, as when the playing thread was stopped.
class FakeStreamClock {
public:
    FakeStreamClock(int rate, std::int64_t period, double speed = 1.0)
        : m_rate(rate), m_period(period), m_speed(speed) {}

    std::int64_t framesAt(Clock::time_point moment) const {
        const double seconds = std::chrono::duration<double>(moment - m_start).count();
        return static_cast<std::int64_t>(seconds * m_rate * m_speed) + m_ahead;
    }
    // What a call at `call` sees when it hands its sound over at `handover`: the counter
    // covers the callback buffer being rendered, up to a period past the estimate.
    SoundPlacement::Stream at(Clock::time_point call, Clock::time_point handover) const {
        const std::int64_t rendered = (framesAt(handover) / m_period + 1) * m_period;
        return {framesAt(call), rendered, m_period};
    }
    SoundPlacement::Stream at(Clock::time_point call) const { return at(call, call + 1ms); }
    void stall(std::int64_t frames) { m_ahead += frames; }
    Clock::time_point start() const { return m_start; }

private:
    int m_rate;
    std::int64_t m_period;
    double m_speed;
    std::int64_t m_ahead = 0;
    Clock::time_point m_start = Clock::time_point() + 1000s;
};

constexpr std::int64_t kPeriod = 480;
constexpr std::int64_t kSound = 14400; // 300 ms at 48 kHz

std::int64_t margin(int rate) {
    return 2 * kPeriod + framesIn(SoundPlacement::Limits{}.preparation, rate);
}

// A placement at 48 kHz whose first sound was called at the stream's start: where most cases
// begin.
struct AfterFirstSound {
    explicit AfterFirstSound(const FakeStreamClock& clock)
        : stream(clock), first(placement.place(clock.start(), kSound, clock.at(clock.start()))) {}
    // The next sound, called at `call`.
    SoundPlacement::Placement place(Clock::time_point call) {
        return placement.place(call, kSound, stream.at(call));
    }
    // The silence from the first sound's end to `next`, in frames.
    std::int64_t gapTo(const SoundPlacement::Placement& next) const {
        return next.first - (first.first + kSound);
    }

    const FakeStreamClock& stream;
    SoundPlacement placement{48000};
    const SoundPlacement::Placement first;
};

TEST(SoundPlacement, FirstSoundStartsAMarginAheadAndLastsItsLength) {
    const FakeStreamClock stream(48000, kPeriod);
    SoundPlacement placement(48000);
    const Clock::time_point call = stream.start() + 2s;

    const auto placed = placement.place(call, kSound, stream.at(call));

    EXPECT_EQ(placed.kind, SoundPlacement::Kind::Fresh);
    EXPECT_EQ(placed.first, stream.framesAt(call) + margin(48000));
    EXPECT_EQ(placed.end - call, 300ms);
}

struct GapCase {
    const char* name;
    int rate;
    Clock::duration pause;
    std::int64_t gap;
};

void PrintTo(const GapCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundPlacementGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(SoundPlacementGap, SilenceBetweenSoundsIsThePause) {
    const GapCase& c = GetParam();
    const FakeStreamClock stream(c.rate, kPeriod);
    SoundPlacement placement(c.rate);
    const Clock::time_point call = stream.start() + 5s;
    const auto first = placement.place(call, kSound, stream.at(call));

    const Clock::time_point next = first.end + c.pause;
    const auto second = placement.place(next, kSound, stream.at(next));

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Chained);
    EXPECT_EQ(second.first - (first.first + kSound), c.gap);
    // The call lasts the sound's length, give or take the rounding of the pause to a frame.
    const auto lasted = std::chrono::duration_cast<std::chrono::nanoseconds>(second.end - next);
    EXPECT_LE(std::chrono::abs(lasted - spanOf(kSound, c.rate)), spanOf(1, c.rate) / 2);
}

INSTANTIATE_TEST_SUITE_P(Pauses, SoundPlacementGap,
                         ::testing::Values(GapCase{"None48k", 48000, 0ms, 0},
                                           GapCase{"OneMs48k", 48000, 1ms, 48},
                                           GapCase{"OneMs44k", 44100, 1ms, 44},
                                           GapCase{"Isi100Ms44k", 44100, 100ms, 4410},
                                           GapCase{"TenSeconds48k", 48000, 10s, 480000},
                                           GapCase{"OddNanoseconds", 48000, 20'833ns, 1}),
                         [](const ::testing::TestParamInfo<GapCase>& row) {
                             return row.param.name;
                         });

TEST(SoundPlacement, TenSecondPauseStaysExactOnADriftingDevice) {
    // 50 ppm fast: half a millisecond over ten seconds, inside the drift limit.
    const FakeStreamClock stream(48000, kPeriod, 1.00005);
    AfterFirstSound played(stream);

    const auto second = played.place(played.first.end + 10s);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Chained);
    EXPECT_EQ(played.gapTo(second), 480000);
}

TEST(SoundPlacement, LateReturnDoesNotMoveTheNextSoundAgainstItsCall) {
    const FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);
    // The thread was held up for 7 ms before it could return.
    const Clock::time_point next = played.first.end + 7ms + 100ms;
    const auto second = played.place(next);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Chained);
    EXPECT_EQ(second.first - stream.framesAt(next),
              played.first.first - stream.framesAt(stream.start()));
    EXPECT_EQ(played.gapTo(second), 107 * 48);
}

TEST(SoundPlacement, PauseAlreadyRenderedPlaysAtOnceAndCountsLate) {
    FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);
    const Clock::time_point next = played.first.end + 100ms;
    const std::int64_t chained = played.first.first + kSound + 4800;
    // The stream rendered on past the chained frame while the caller was held up.
    stream.stall(kSound);
    const SoundPlacement::Stream seen = stream.at(next);
    ASSERT_GT(seen.rendered, chained);

    const auto second = played.placement.place(next, kSound, seen);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Late);
    EXPECT_GE(second.first, seen.rendered + kPeriod);
    EXPECT_LE(second.first, seen.rendered + margin(48000) + kPeriod);
}

TEST(SoundPlacement, SlowHandoverOfAFreshSoundDelaysItWithoutLoss) {
    const FakeStreamClock stream(48000, kPeriod);
    SoundPlacement placement(48000);
    // Decoding took 50 ms, past the margin.
    const SoundPlacement::Stream seen = stream.at(stream.start(), stream.start() + 50ms);

    const auto placed = placement.place(stream.start(), kSound, seen);

    EXPECT_EQ(placed.kind, SoundPlacement::Kind::Fresh);
    EXPECT_EQ(placed.first, seen.rendered + kPeriod);
    EXPECT_EQ(
        placed.end - stream.start(),
        spanOf(placed.first + kSound - (stream.framesAt(stream.start()) + margin(48000)), 48000));
}

TEST(SoundPlacement, AfterAnIdleMinuteTheNextSoundIsPlacedAfresh) {
    // 100 ppm slow: over the idle minute the chained frame would have lost 6 ms of lead.
    const FakeStreamClock stream(48000, kPeriod, 0.9999);
    AfterFirstSound played(stream);

    const Clock::time_point next = played.first.end + 61s;
    const auto second = played.place(next);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Fresh);
    EXPECT_EQ(second.first, stream.framesAt(next) + margin(48000));
    EXPECT_EQ(second.end - next, 300ms);
}

TEST(SoundPlacement, DriftingDeviceIsFollowedBeforeItMovesAFirstSoundFar) {
    // A device 100 ppm off through 200 trials: a pair of 300 ms sounds with a 500 ms Isi, then
    // a 2 s answer. Every pair stays exact, and the tie is renewed whenever the lead of a first
    // sound has drifted past the limit.
    for (const double speed : {1.0001, 0.9999}) {
        SCOPED_TRACE(speed);
        const FakeStreamClock stream(48000, kPeriod, speed);
        SoundPlacement placement(48000);
        const std::int64_t driftLimit = framesIn(SoundPlacement::Limits{}.maxDrift, 48000);
        Clock::time_point call = stream.start();
        int resynchronised = 0;
        for (int trial = 0; trial < 200; ++trial) {
            const auto first = placement.place(call, kSound, stream.at(call));
            ASSERT_NE(first.kind, SoundPlacement::Kind::Late) << "trial " << trial;
            resynchronised += first.kind == SoundPlacement::Kind::Resynchronised;
            const std::int64_t lead = first.first - stream.framesAt(call);
            EXPECT_LE(std::abs(lead - margin(48000)), driftLimit + 16) << "trial " << trial;
            const auto second = placement.placeAfterLast(kSound, 24000);
            ASSERT_EQ(second.first - (first.first + kSound), 24000) << "trial " << trial;
            call = second.end + 2s;
        }
        // 200 trials of 3.1 s drift 62 ms in all: renewed every 2 ms or a little more.
        EXPECT_GE(resynchronised, 25);
        EXPECT_LE(resynchronised, 32);
    }
}

// Silence an underrun upstream inserted (the device played it without getting it from us)
// is caught up at the next first sound, which then starts the usual margin after its call.
struct InsertedCase {
    const char* name;
    std::int64_t silence;
    Clock::duration wait;
};

void PrintTo(const InsertedCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundPlacementInserted : public ::testing::TestWithParam<InsertedCase> {};

TEST_P(SoundPlacementInserted, SilenceInsertedUpstreamIsCaughtUpAtTheNextSound) {
    const InsertedCase& c = GetParam();
    FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);
    stream.stall(-c.silence);

    const Clock::time_point next = played.first.end + c.wait;
    const auto second = played.place(next);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Resynchronised);
    EXPECT_EQ(second.first, stream.framesAt(next) + margin(48000));
    EXPECT_EQ(second.end - next, 300ms);
}

INSTANTIATE_TEST_SUITE_P(Silences, SoundPlacementInserted,
                         ::testing::Values(InsertedCase{"FiftyMsBeforeAShortWait", 2400, 300ms},
                                           InsertedCase{"FiftyMsBeforeAnAnswerWait", 2400, 1500ms},
                                           InsertedCase{"ThreeHundredMs", 14400, 300ms}),
                         [](const ::testing::TestParamInfo<InsertedCase>& row) {
                             return row.param.name;
                         });

TEST(SoundPlacement, StartDelayedByTheStreamMovesTheEndAndTheNextSound) {
    const FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);

    const Clock::time_point end = played.placement.delayLast(96);

    EXPECT_EQ(end - played.first.end, 2ms);
    const auto second = played.place(end);
    EXPECT_EQ(second.kind, SoundPlacement::Kind::Chained);
    EXPECT_EQ(played.gapTo(second), 96);
}

// The second sound of a pair, placed by frames alone: no step upstream (past the drift limit,
// or 300 ms of silence inserted), at which a first sound would be placed afresh, moves it.
struct PairCase {
    const char* name;
    std::int64_t step;
    std::int64_t gap;
};

void PrintTo(const PairCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundPlacementPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(SoundPlacementPair, SecondSoundStartsThePauseAfterTheFirst) {
    const PairCase& c = GetParam();
    FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);
    stream.stall(c.step);

    const auto second = played.placement.placeAfterLast(kSound, c.gap);

    EXPECT_EQ(second.kind, SoundPlacement::Kind::Paused);
    EXPECT_EQ(played.gapTo(second), c.gap);
    EXPECT_EQ(second.end - played.first.end, spanOf(c.gap + kSound, 48000));
}

INSTANTIATE_TEST_SUITE_P(Steps, SoundPlacementPair,
                         ::testing::Values(PairCase{"NoPause", 0, 0}, PairCase{"Isi100Ms", 0, 4800},
                                           PairCase{"LongIsi", 0, 72000},
                                           PairCase{"StepPastTheDriftLimit", 240, 72000},
                                           PairCase{"StepBackPastTheDriftLimit", -240, 72000},
                                           PairCase{"SilenceOfThreeHundredMs", -14400, 4800}),
                         [](const ::testing::TestParamInfo<PairCase>& row) {
                             return row.param.name;
                         });

TEST(SoundPlacement, SoundAfterAPairIsPlacedFromTheSecondsEnd) {
    const FakeStreamClock stream(48000, kPeriod);
    AfterFirstSound played(stream);
    const auto second = played.placement.placeAfterLast(kSound, 4800);

    const auto next = played.place(second.end + 800ms);

    EXPECT_EQ(next.kind, SoundPlacement::Kind::Chained);
    EXPECT_EQ(next.first - (second.first + kSound), 38400);
}

TEST(SoundPlacement, ThousandTrialsOnADriftingDeviceHaveNoLateFirstSound) {
    // 45 minutes of trials on a device 100 ppm off: a 250 ms Isi, an answer wait and a
    // one-second break, the first sound called up to 10 ms later each time.
    for (const double speed : {1.0001, 0.9999}) {
        SCOPED_TRACE(speed);
        const FakeStreamClock stream(48000, kPeriod, speed);
        SoundPlacement placement(48000);
        Clock::time_point call = stream.start();
        for (int trial = 0; trial < 1000; ++trial) {
            const auto first = placement.place(call, kSound, stream.at(call));
            ASSERT_NE(first.kind, SoundPlacement::Kind::Late) << "trial " << trial;
            const auto second = placement.placeAfterLast(kSound, 12000);
            ASSERT_EQ(second.first - (first.first + kSound), 12000) << "trial " << trial;
            call = second.end + 1500ms + 1000ms + (trial % 11) * 1ms;
        }
    }
}

struct ConversionCase {
    const char* name;
    std::chrono::nanoseconds span;
    int rate;
    std::int64_t frames;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FrameConversion, RoundsToNearestWithoutOverflow) {
    EXPECT_EQ(framesIn(GetParam().span, GetParam().rate), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FrameConversion,
    ::testing::Values(ConversionCase{"HalfFrameRoundsUp", 10'417ns, 48000, 1},
                      ConversionCase{"JustUnderHalfRoundsDown", 10'416ns, 48000, 0},
                      ConversionCase{"Negative", -1ms, 44100, -44},
                      ConversionCase{"ThirtyDaysAtHighRate", std::chrono::hours(24 * 30), 384000,
                                     std::int64_t{384000} * 3600 * 24 * 30}),
    [](const ::testing::TestParamInfo<ConversionCase>& row) { return row.param.name; });

TEST(FrameConversion, SpanOfFramesRoundTrips) {
    for (const std::int64_t frames : {0LL, 1LL, 441LL, 44100LL * 3600 * 24 * 365})
        EXPECT_EQ(framesIn(spanOf(frames, 44100), 44100), frames);
}

} // namespace
} // namespace sonmira::media
