// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLogFormat.h"
#include "run/EventMoment.h"
#include "run/RunStart.h"
#include "run/TimingLogColumns.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <fstream>
#include <locale>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::run::timing {
namespace {

using testing::FakeMedia;
using Ms = std::chrono::milliseconds;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Splits on every TAB and keeps empty fields, so "a\t\tb" gives {"a", "", "b"} and a line ending
// in TAB gives a trailing empty field, as a row with no break before it has.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> split;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        split.push_back(line.substr(from, tab - from));
    split.push_back(line.substr(from));
    return split;
}

// The row's fields by column name; the line must end in LF and hold every column.
std::map<std::string, std::string> columns(const std::string& line) {
    EXPECT_TRUE(line.ends_with("\n")) << line;
    // Drops the last character as the LF; if it was not one, the expectation above has already
    // failed and the last field loses a character.
    const std::vector<std::string> values = fields(line.substr(0, line.size() - 1));
    EXPECT_EQ(values.size(), kColumns.size()) << line;
    std::map<std::string, std::string> named;
    // Stops at the shorter list, so a row with too few fields leaves its later names out of the
    // map and at() on them throws, failing the test.
    for (std::size_t i = 0; i < values.size() && i < kColumns.size(); ++i)
        named[std::string(kColumns[i].name)] = values[i];
    return named;
}

// The column names the README's table of the timing log lists, each from the first cell of
// its rows, in the order they are listed.
std::vector<std::string> readmeColumns() {
    std::ifstream readme(SONMIRA_SOURCE_DIR "/README.md");
    EXPECT_TRUE(readme) << "cannot read README.md";
    std::vector<std::string> names;
    bool inSection = false;
    for (std::string line; std::getline(readme, line);) {
        // Every level-two heading switches the section, so names are collected only between "##
        // Timing log" and the next such heading.
        if (line.starts_with("## "))
            inSection = line == "## Timing log";
        if (!inSection || !line.starts_with("| `"))
            continue;
        // The first cell runs from after "| " to the first " |"; each backticked name in it
        // counts, so "| `a`, `b` | ..." yields a and b.
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        for (std::size_t open = cell.find('`'); open != std::string::npos;) {
            const std::size_t close = cell.find('`', open + 1);
            names.push_back(cell.substr(open + 1, close - open - 1));
            open = cell.find('`', close + 1);
        }
    }
    return names;
}

// The column table is what the writer and the reader share: the header names its columns in
// its order, and the README must describe every one of them once, and none that is not there.
TEST(TimingLogHeader, NamesEveryColumnTheReadmeDescribes) {
    std::vector<std::string> table;
    for (const Column& column : kColumns)
        table.emplace_back(column.name);
    ASSERT_TRUE(headerLine().ends_with("\n"));
    // The header must match the table in order, while the README is compared only after sorting,
    // so its listing order does not matter.
    EXPECT_EQ(fields(headerLine().substr(0, headerLine().size() - 1)), table);
    std::vector<std::string> documented = readmeColumns();
    ASSERT_FALSE(documented.empty()) << "no column table under \"## Timing log\" in README.md";
    std::sort(table.begin(), table.end());
    std::sort(documented.begin(), documented.end());
    // On the sorted list a duplicate shows as two equal neighbours, which adjacent_find finds.
    EXPECT_EQ(std::adjacent_find(documented.begin(), documented.end()), documented.end())
        << "a column is described twice";
    EXPECT_EQ(table, documented);
}

struct MillisecondsCase {
    std::string name;
    nanoseconds duration;
    std::string text;
    // Lets the test framework print the case by its name rather than its bytes.
    friend void PrintTo(const MillisecondsCase& row, std::ostream* out) { *out << row.name; }
};

class Milliseconds : public ::testing::TestWithParam<MillisecondsCase> {};

TEST_P(Milliseconds, HaveTwoDecimals) {
    EXPECT_EQ(milliseconds(GetParam().duration), GetParam().text);
}

// Two decimals, rounded half away from zero: 1'234'564'999 ns is 1234.564999 ms and gives 1234.56,
// one more nanosecond gives 1234.57, and -4'999 ns rounds to zero with no minus sign while -5'000
// ns gives -0.01.
INSTANTIATE_TEST_SUITE_P(
    Durations, Milliseconds,
    ::testing::Values(MillisecondsCase{"Zero", nanoseconds(0), "0.00"},
                      MillisecondsCase{"Whole", Ms(12), "12.00"},
                      MillisecondsCase{"RoundsDown", nanoseconds(1'234'564'999), "1234.56"},
                      MillisecondsCase{"RoundsHalfUp", nanoseconds(1'234'565'000), "1234.57"},
                      MillisecondsCase{"OneHundredth", microseconds(10), "0.01"},
                      MillisecondsCase{"TinyNegativeIsZero", nanoseconds(-4'999), "0.00"},
                      MillisecondsCase{"NegativeRoundsAway", nanoseconds(-5'000), "-0.01"},
                      MillisecondsCase{"Negative", microseconds(-3'100), "-3.10"},
                      MillisecondsCase{"Long", std::chrono::hours(5), "18000000.00"}),
    [](const ::testing::TestParamInfo<MillisecondsCase>& row) { return row.param.name; });

// A decimal comma as German, French or Swedish settings give, in the C++ locale and, where
// the machine has de_DE.UTF-8, the C locale: the figures keep their point.
class CommaNumbers : public std::numpunct<char> {
protected:
    // Only the decimal point is changed; every other numeric rule stays that of the base facet.
    char do_decimal_point() const override { return ','; }
};

TEST(TimingLogLocale, DecimalCommaLocaleStillWritesPoints) {
    // locale::global returns the previous global locale, kept so it can be put back.
    const std::locale before = std::locale::global(std::locale(std::locale(), new CommaNumbers));
    // The name is copied into a string because the pointer setlocale returns may be overwritten by
    // the next call.
    const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // The result is ignored: on a machine without this locale the C locale stays as it was and
    // only the C++ locale is tested.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = milliseconds(microseconds(1'234'570));
    // Both locales are restored before the expectation, so a failure cannot leave the decimal
    // comma to later tests.
    std::setlocale(LC_NUMERIC, cLocale.c_str());
    std::locale::global(before);
    EXPECT_EQ(text, "1234.57");
}

// One run's facts as the rows below repeat them; the run starts 250 ms into the fake clock.
RunFacts someRun() {
    RunFacts run;
    run.runStart = "2026-12-17T09:14:03.125+01:00";
    run.start = Clock::time_point(Ms(250));
    run.subject = "S1";
    run.resultsFile = "Out.dat";
    run.parameterFile = "/lab/exp/params.ini";
    run.parameterSha256 = std::string(64, 'a');
    run.programVersion = "0.1.0";
    run.seed = 22695478;
    run.device = "lab_headphones";
    run.volumePercent = 65;
    return run;
}

TEST(TimingLogRow, HoldsEveryColumnInOrder) {
    FakeMedia media;
    media.Delay(250);
    TrialFacts trial{4,
                     2,
                     1,
                     1,
                     "b.wav",
                     "a.wav",
                     media.playPair("b.wav", 100, "a.wav"),
                     0,
                     Clock::time_point(Ms(1250)),
                     std::nullopt,
                     false,
                     {"paplay", "Mail"}};
    // The sounds start at the run's start and the second 300 ms plus the 100 ms pause later, hence
    // 0.00 and 400.00, and 4800 frames is 100 ms at 48000 Hz; the answer at 1250 ms on the fake
    // clock is 1000 ms into the run, 600 ms after the second onset and 300 ms after the second
    // sound ends, and the string list is joined with commas.
    EXPECT_EQ(
        rowLine(someRun(), trial),
        "2026-12-17T09:14:03.125+01:00\tS1\tOut.dat\t/lab/exp/params.ini\t" + std::string(64, 'a') +
            "\t0.1.0\t22695478\tlab_headphones\t48000\t65\t4\t2\t1\t1\tb.wav\ta.wav"
            "\t0.00\t400.00\t4800\t4800\t0\t0\tpaplay,Mail\t0\t1000.00\t600.00\t300.00\ttest\t\n");
}

TEST(TimingLogRow, NamesAPracticeTrialAndTheBreakBeforeATrial) {
    TrialFacts trial{0, 1, 0, 0, "a.wav", "b.wav", std::nullopt, -1, std::nullopt};
    // 61234.567 ms, which rounds to 61234.57.
    trial.breakBefore = Ms(61'234) + std::chrono::microseconds(567);
    std::map<std::string, std::string> got = columns(rowLine(someRun(), trial));
    EXPECT_EQ(got.at("phase"), "test");
    EXPECT_EQ(got.at("break_before_ms"), "61234.57");
    trial.breakBefore.reset();
    trial.practice = true;
    got = columns(rowLine(someRun(), trial));
    EXPECT_EQ(got.at("phase"), "practice");
    // With no break the field is empty rather than "0.00", which would claim a break of no length.
    EXPECT_EQ(got.at("break_before_ms"), "");
}

// What the fake media hears of one trial, and the columns the row gives for it. The run
// starts at 250 ms; the trial's 300 ms sounds start at 250 ms and, after a 100 ms pause, at
// 650 ms, and the second ends at 950 ms unless the row's script lengthens the gap.
struct RowCase {
    std::string name;
    // The cases below show its three parts: extra gap, the late flag and the underrun count as the
    // output reports them.
    FakeMedia::PairScript script;
    bool played = true;
    std::int32_t response = 0;
    std::optional<Ms> answeredAt; // on the fake clock
    std::map<std::string, std::string> expected;
    friend void PrintTo(const RowCase& row, std::ostream* out) { *out << row.name; }
};

class TimingLogRows : public ::testing::TestWithParam<RowCase> {};

// Only the columns a case lists are checked, so each case names just what it is about.
TEST_P(TimingLogRows, GiveTheTrialsTiming) {
    const RowCase& row = GetParam();
    FakeMedia media;
    media.Delay(250);
    media.scriptPair(0, row.script);
    TrialFacts trial{0, 1, 0, 0, "a.wav", "b.wav", std::nullopt, row.response, std::nullopt};
    if (row.played)
        trial.heard = media.playPair("a.wav", 100, "b.wav");
    if (row.answeredAt)
        trial.answered = Clock::time_point(*row.answeredAt);
    const std::map<std::string, std::string> got = columns(rowLine(someRun(), trial));
    for (const auto& [column, value] : row.expected)
        EXPECT_EQ(got.at(column), value) << column;
}

// Answer times are taken from the run's start: 1500 ms on the fake clock is 1250 ms into the run,
// 850 ms after the second onset at 400 and 550 ms after that sound ends at 700; an answer at 800
// gives 550, 150 and -150. A 20 ms longer gap moves the second onset to 420 and makes 120 ms, 5760
// frames, while isi_frames keeps the planned 4800; a response of -1 leaves the times empty even
// with a moment, and an unplayed pair leaves onsets, gap and rate empty but late and underruns at
// 0.
INSTANTIATE_TEST_SUITE_P(
    Trials, TimingLogRows,
    ::testing::Values(
        RowCase{"AnsweredAfterTheSounds",
                {},
                true,
                1,
                Ms(1500),
                {{"first_onset_ms", "0.00"},
                 {"second_onset_ms", "400.00"},
                 {"gap_frames", "4800"},
                 {"isi_frames", "4800"},
                 {"late", "0"},
                 {"underruns", "0"},
                 {"response", "1"},
                 {"response_ms", "1250.00"},
                 {"rt_onset_ms", "850.00"},
                 {"rt_offset_ms", "550.00"}}},
        RowCase{
            "AnsweredDuringTheSecondSoundIsNegativeFromItsEnd",
            {},
            true,
            0,
            Ms(800),
            {{"response_ms", "550.00"}, {"rt_onset_ms", "150.00"}, {"rt_offset_ms", "-150.00"}}},
        RowCase{"LateAndUnderrunsAsTheOutputReported",
                {Ms(0), true, 3},
                true,
                0,
                Ms(1000),
                {{"late", "1"}, {"underruns", "3"}, {"gap_frames", "4800"}}},
        RowCase{"LengthenedGapMovesTheSecondOnset",
                {Ms(20), false, 1},
                true,
                0,
                Ms(1000),
                {{"second_onset_ms", "420.00"},
                 {"gap_frames", "5760"},
                 {"isi_frames", "4800"},
                 {"underruns", "1"},
                 {"rt_onset_ms", "330.00"},
                 {"rt_offset_ms", "30.00"}}},
        RowCase{"NoResponseHasNoTimes",
                {},
                true,
                -1,
                Ms(900),
                {{"response", "-1"},
                 {"response_ms", ""},
                 {"rt_onset_ms", ""},
                 {"rt_offset_ms", ""},
                 {"first_onset_ms", "0.00"}}},
        RowCase{
            "AnswerWithoutAMomentHasNoTimes",
            {},
            true,
            0,
            std::nullopt,
            {{"response", "0"}, {"response_ms", ""}, {"rt_onset_ms", ""}, {"rt_offset_ms", ""}}},
        RowCase{"NotPlayedHasNoOnsetsGapOrRate",
                {},
                false,
                -1,
                std::nullopt,
                {{"device_rate", ""},
                 {"first_onset_ms", ""},
                 {"second_onset_ms", ""},
                 {"gap_frames", ""},
                 {"isi_frames", ""},
                 {"late", "0"},
                 {"underruns", "0"},
                 {"response_ms", ""}}}),
    [](const ::testing::TestParamInfo<RowCase>& row) { return row.param.name; });

// Bytes go into the row unchanged, whether or not they form valid UTF-8, and a space needs no
// quoting; an absent volume gives an empty field.
TEST(TimingLogRow, WritesTextAsItIsValidUtf8OrNot) {
    RunFacts run = someRun();
    run.subject = "Zo\xc3\xab M\xc3\xbcller";
    run.resultsFile = "r\xe9sultats.dat"; // Latin-1, not UTF-8
    run.volumePercent.reset();
    TrialFacts trial{0, 1, 0, 0, "\xff\xfe.wav", "b c.wav", std::nullopt, -1, std::nullopt};
    const std::map<std::string, std::string> got = columns(rowLine(run, trial));
    EXPECT_EQ(got.at("subject"), "Zo\xc3\xab M\xc3\xbcller");
    EXPECT_EQ(got.at("results_file"), "r\xe9sultats.dat");
    EXPECT_EQ(got.at("first_sound"), "\xff\xfe.wav");
    EXPECT_EQ(got.at("second_sound"), "b c.wav");
    EXPECT_EQ(got.at("volume_percent"), "");
}

class LocalTime : public ::testing::Test {
protected:
    // tzset runs again after the restore so the C library drops the test's zone before the next
    // test.
    void TearDown() override {
        m_zone.restore();
        ::tzset();
    }
    std::string at(const char* zone, std::chrono::system_clock::time_point wall) {
        // The C library reads TZ only when tzset is called, so setting the variable alone would
        // not change what isoLocalTime sees.
        m_zone.set("TZ", zone);
        ::tzset();
        return isoLocalTime(wall);
    }
    testing::ScopedEnvironment m_zone;
};

TEST_F(LocalTime, GivesTheMillisecondAndTheOffset) {
    // 2026-12-17T08:14:03.125Z
    const std::chrono::system_clock::time_point wall{Ms(1'797'495'243'125)};
    // POSIX zone strings count hours west of UTC, so "CET-1" gives +01:00 and "<-0330>3:30" gives
    // -03:30, each applied to the same instant.
    EXPECT_EQ(at("UTC0", wall), "2026-12-17T08:14:03.125+00:00");
    EXPECT_EQ(at("CET-1", wall), "2026-12-17T09:14:03.125+01:00");
    EXPECT_EQ(at("<-0330>3:30", wall), "2026-12-17T04:44:03.125-03:30");
    // 999 µs more still shows .125: the milliseconds are cut, not rounded.
    EXPECT_EQ(at("UTC0", wall + microseconds(999)), "2026-12-17T08:14:03.125+00:00");
}

TEST(RunStartClocks, AMomentBeforeNowPutsTheWallClockBackAsFar) {
    const RunStart now = RunStart::now();
    const RunStart earlier = RunStart::at(now.moment - Ms(400));
    const auto wallBack = now.wall - earlier.wall;
    // RunStart::at must move the wall time back by the same 400 ms as the steady moment; the upper
    // bound leaves a second for scheduling between the two clock readings in now().
    EXPECT_GT(wallBack, Ms(399));
    EXPECT_LT(wallBack, Ms(1400)) << "the two clocks were not read together";
}

struct EventMomentCase {
    std::string name;
    // A millisecond stamp that the cases treat as wrapping at 32 bits; 0 counts as no stamp.
    std::uint64_t stampMs;
    Ms delivered;
    Ms earliest;
    Ms expected;
    friend void PrintTo(const EventMomentCase& row, std::ostream* out) { *out << row.name; }
};

class EventMoments : public ::testing::TestWithParam<EventMomentCase> {};

TEST_P(EventMoments, TrustTheStampOnlyWithinBounds) {
    const EventMomentCase& row = GetParam();
    EXPECT_EQ(
        eventMoment(row.stampMs, Clock::time_point(row.delivered), Clock::time_point(row.earliest)),
        Clock::time_point(row.expected));
}

// 2^32 ms, the point where a 32-bit millisecond stamp starts again from zero.
constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;

// A stamp is used only when it lands between earliest and delivered, otherwise the delivery moment
// stands: 500 is before 9'000 and 13'000 is after 12'500. A stamp of 2^32 - 100 with delivery at
// 2^32 + 400 is read as 500 ms before delivery, and a stamp of 7'000 with delivery at 3·2^32 +
// 7'200 is placed in that same 32-bit period, at 3·2^32 + 7'000.
INSTANTIATE_TEST_SUITE_P(
    Stamps, EventMoments,
    ::testing::Values(
        EventMomentCase{"ClickWaitedWhileSoundsPlayed", 10'000, Ms(12'500), Ms(9'000), Ms(10'000)},
        EventMomentCase{"DeliveredAtOnce", 10'000, Ms(10'000), Ms(9'000), Ms(10'000)},
        EventMomentCase{"ZeroStampIsNoStamp", 0, Ms(12'500), Ms(9'000), Ms(12'500)},
        EventMomentCase{"BeforeTheEarliestIsAnotherClock", 500, Ms(12'500), Ms(9'000), Ms(12'500)},
        EventMomentCase{"FromTheFutureIsAnotherClock", 13'000, Ms(12'500), Ms(9'000), Ms(12'500)},
        EventMomentCase{"ThirtyTwoBitsWrappedSinceTheClick", kWrap - 100,
                        Ms(static_cast<std::int64_t>(kWrap) + 400),
                        Ms(static_cast<std::int64_t>(kWrap) - 1'000),
                        Ms(static_cast<std::int64_t>(kWrap) - 100)},
        EventMomentCase{"StampTruncatedToThirtyTwoBits", 7'000,
                        Ms(static_cast<std::int64_t>(kWrap) * 3 + 7'200),
                        Ms(static_cast<std::int64_t>(kWrap) * 3),
                        Ms(static_cast<std::int64_t>(kWrap) * 3 + 7'000)}),
    [](const ::testing::TestParamInfo<EventMomentCase>& row) { return row.param.name; });

} // namespace
} // namespace sonmira::run::timing
