// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/OutputChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace sonmira::media::server {
namespace {

// Half of full volume by integer division; the rows below use it as the 50 % reference for sinks
// and streams.
constexpr std::uint32_t kHalf = kFullVolume / 2;

// 50 % is 32768; the server's mixers show 49 % for 32112 and below.
Volume percentVolume(std::int32_t percent, bool muted = false) {
    // Multiplies before dividing so that whole percents land where the mixers round them: 49 gives
    // 49 * kFullVolume / 100, truncated toward zero.
    return {{static_cast<std::uint32_t>(percent) * kFullVolume / 100U}, muted};
}

// Two outputs at 50 %, the program's stream on the default one at 100 %.
ServerState lab() {
    // Each row starts from a fresh copy of this state, so a row's change never reaches the next
    // row.
    ServerState state;
    state.sinks = {{"testsink", "Test", 48000, 1, "s16le", {{kHalf}, false}},
                   {"othersink", "Other", 48000, 1, "s16le", {{kHalf}, false}}};
    state.defaultSink = "testsink";
    // The own stream sits on the default sink at full volume, which the checks accept. Its key
    // string is the one the restored-volume rows use.
    state.ownStreams = {{7, "testsink", {{kFullVolume}, false}, "key"}};
    return state;
}

// Another program's stream: "paplay" (process 4242) on `sink`.
std::function<void(ServerState&)> otherOn(const char* sink, bool corked = false) {
    // Captures the sink pointer by value; every caller passes a string literal.
    return [=](ServerState& s) {
        s.otherStreams.push_back({31, sink, "paplay", "4242", corked, false});
    };
}

// One parameterised case: settings plus an optional edit of the lab state, checked against a
// refusal substring or none.
struct Row {
    const char* name;
    OutputSettings settings;
    std::function<void(ServerState&)> change; // null: the lab as it is
    // True passes no server state at all, as when no sound server answers.
    bool noServer;
    const char* expected; // part of the refusal; empty: the run may start
};

class RunProblem : public ::testing::TestWithParam<Row> {};

// Changes the lab, runs runProblem, then expects either no refusal or one that contains the row's
// text.
TEST_P(RunProblem, SaysWhatIsWrongOrNothing) {
    const Row& row = GetParam();
    ServerState state = lab();
    if (row.change)
        row.change(state);
    const std::optional<std::string> problem =
        runProblem(row.settings, row.noServer ? nullptr : &state);
    // An empty expected string means the run may start; `*problem` is streamed only when the
    // expectation fails, which is only when a refusal exists.
    if (*row.expected == '\0') {
        EXPECT_FALSE(problem) << *problem;
        return;
    }
    ASSERT_TRUE(problem);
    // Matches a substring, so a row pins only the part of the message it is about.
    EXPECT_NE(problem->find(row.expected), std::string::npos) << *problem;
}

const Row kRows[] = {
    {"NoOutputSectionAndAFullStream", {}, nullptr, false, ""},
    {"CalibratedVolumeMatches", {"testsink", 50, 70.0}, nullptr, false, ""},
    {"DefaultOutputAtTheCalibratedVolume", {"", 50, {}}, nullptr, false, ""},
    {"VolumeOffByOnePercent",
     {"testsink", 50, {}},
     [](ServerState& s) { s.sinks[0].volume = percentVolume(49); },
     false,
     "\"testsink\" is at 49 % (expected 50 %"},
    {"OneChannelOff",
     {"testsink", 50, {}},
     [](ServerState& s) {
         // Per channel: kHalf - 700 falls below the 32112 that still reads as 50 %, so the message
         // shows both channels' percents.
         s.sinks[0].volume.channels = {kHalf, kHalf - 700};
     },
     false,
     "is at 50 % / 49 %"},
    {"SinkMuted",
     {"testsink", 50, {}},
     [](ServerState& s) { s.sinks[0].volume.muted = true; },
     false,
     "\"testsink\" is muted"},
    {"SinkVolumeNotCheckedWithoutVolumeKey",
     {"testsink", {}, {}},
     [](ServerState& s) { s.sinks[0].volume = percentVolume(20, true); },
     false,
     ""},
    {"OwnStreamAtHalfWithoutOutputSection",
     {},
     [](ServerState& s) { s.ownStreams[0].volume.channels = {kHalf}; },
     false,
     "own stream in the sound server is at 50 %"},
    {"OwnStreamMuted",
     {},
     [](ServerState& s) { s.ownStreams[0].volume.muted = true; },
     false,
     "is at 100 %, muted"},
    {"OwnStreamJustBelowFull",
     {},
     [](ServerState& s) { s.ownStreams[0].volume.channels = {kFullVolume - 1}; },
     false,
     "own stream"},
    {"RestoredHalfVolumeBeforeTheStreamOpens",
     {},
     [](ServerState& s) {
         // With no open own stream, the volume kept under the stream's key is what the stream will
         // open at, so a kept 50 % is refused.
         s.ownStreams.clear();
         s.restored = RestoredVolume{"key", {{kHalf}, false}};
     },
     false,
     "stream 50 % as it opens, a volume kept from an earlier session"},
    {"RestoredFullVolume",
     {},
     [](ServerState& s) {
         // A kept volume at full passes, as an open stream at full does.
         s.ownStreams.clear();
         s.restored = RestoredVolume{"key", {{kFullVolume}, false}};
     },
     false,
     ""},
    {"OpenStreamWinsOverWhatIsKept",
     {},
     [](ServerState& s) {
         // The open stream stays at full, so the kept half volume under the same key must not
         // cause a refusal.
         s.restored = RestoredVolume{"key", {{kHalf}, false}};
     },
     false,
     ""},
    {"StreamMovedToAnotherOutput",
     {"othersink", {}, {}},
     [](ServerState& s) { s.ownStreams[0].sink = "testsink"; },
     false,
     "plays to \"testsink\" instead of the output \"othersink\""},
    {"MissingOutputListsTheOutputs",
     {"nosuch", {}, {}},
     nullptr,
     false,
     "\"nosuch\" that device= in [Output] names does not exist. The outputs are:\n  testsink "
     "(Test)\n  othersink (Other)."},
    {"NoServerNothingToCheck", {}, nullptr, true, ""},
    {"NoServerAlsaDevice", {"alsa:hw:1,0", {}, {}}, nullptr, true, ""},
    {"NoServerVolumeCannotBeRead", {"", 50, {}}, nullptr, true, "no sound server answers"},
    {"AlsaDeviceVolumeCannotBeRead",
     {"alsa:hw:1,0", 50, {}},
     nullptr,
     false,
     "\"alsa:hw:1,0\" is an ALSA device, played to without a sound server"},
    {"AlsaDeviceIgnoresWhatTheServerKeeps",
     {"alsa:hw:1,0", {}, {}},
     [](ServerState& s) {
         // For an ALSA device the server's kept volume is not consulted, so this row expects no
         // refusal.
         s.ownStreams.clear();
         s.restored = RestoredVolume{"key", {{kHalf}, false}};
     },
     false,
     ""},
    {"NoServerNamedSink", {"testsink", {}, {}}, nullptr, true, "no sound server answers"},
    {"OtherStreamOnTheCalibratedOutput",
     {"testsink", {}, {}},
     otherOn("testsink"),
     false,
     "another program plays on the output \"testsink\" and would be heard with the "
     "experiment: \"paplay\" (process 4242). Close that program or pause what it plays (or "
     "end it: kill 4242), or give others=mute in [Output]"},
    {"OtherStreamOnTheDefaultOutputAtItsVolume",
     {"", 50, {}},
     otherOn("testsink"),
     false,
     "\"paplay\" (process 4242)"},
    {"OtherStreamRefusedWhenAskedWithoutDevice",
     {"", {}, {}, OtherStreams::Refuse},
     otherOn("testsink"),
     false,
     "plays on the output \"testsink\""},
    {"OtherStreamsEachNamed",
     {"testsink", {}, {}},
     [](ServerState& s) {
         // Adds a second stream with no name and no process id, so the message names it
         // generically and offers kill only for 4242.
         otherOn("testsink")(s);
         s.otherStreams.push_back({32, "testsink", "", "", false, true});
     },
     false,
     "other programs play on the output \"testsink\" and would be heard with the experiment: "
     "\"paplay\" (process 4242), a program without a name. Close them or pause what they play "
     "(or end it: kill 4242)"},
    {"OtherStreamPausedIsNotHeard", {"testsink", {}, {}}, otherOn("testsink", true), false, ""},
    {"OtherStreamOnAnotherOutput", {"testsink", {}, {}}, otherOn("othersink"), false, ""},
    {"OtherStreamWithoutOutputSection", {}, otherOn("testsink"), false, ""},
    {"OtherStreamToBeMuted",
     {"testsink", 50, {}, OtherStreams::Mute},
     otherOn("testsink"),
     false,
     ""},
    {"OtherStreamAllowed",
     {"testsink", 50, {}, OtherStreams::Allow},
     otherOn("testsink"),
     false,
     ""},
};

// Each test is named after its row's name, so every name must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Rows, RunProblem, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// During a run the same checks, but a named output that is gone has gone away.
TEST(RunChange, NamedOutputGoneWentAwayNamingWhereTheStreamWasMoved) {
    // Starts from the lab state, where the program's stream plays on testsink.
    ServerState state = lab();
    // Removes othersink, the output the settings name, while the program's stream stays on
    // testsink, so the message reports where it was moved.
    state.sinks.pop_back();
    EXPECT_EQ(runChange({"othersink", {}, {}}, &state),
              "the output \"othersink\" that device= in [Output] names went away; the sound "
              "server moved the program's stream to \"testsink\".");
    // Without an own stream there is nothing to report as moved, so the message lists the
    // remaining outputs instead.
    state.ownStreams.clear();
    EXPECT_EQ(runChange({"othersink", {}, {}}, &state),
              "the output \"othersink\" that device= in [Output] names went away. The outputs "
              "are:\n  testsink (Test).");
    // When the named output exists, a change during the run is reported exactly as before it, with
    // or without a server.
    state.sinks[0].volume = percentVolume(49);
    EXPECT_EQ(runChange({"testsink", 50, {}}, &state), runProblem({"testsink", 50, {}}, &state));
    EXPECT_EQ(runChange({"testsink", 50, {}}, nullptr), runProblem({"testsink", 50, {}}, nullptr));
}

TEST(VolumeText, RoundsAsTheMixersShowIt) {
    EXPECT_EQ(percent(kFullVolume), 100);
    EXPECT_EQ(percent(kHalf), 50);
    // Volumes above full are not capped: 1.5 × full reads 150.
    EXPECT_EQ(percent(kFullVolume * 3 / 2), 150);
    // Equal channels collapse to one percent, and a mute follows it.
    EXPECT_EQ(describe(Volume{{kHalf, kHalf}, true}), "50 %, muted");
}

// Only a volume that leaves the sound at its level counts as unchanged.
TEST(PassesUnchanged, OnlyEveryChannelAtFullAndNotMuted) {
    const struct {
        const char* name;
        Volume volume;
        bool unchanged;
    } rows[] = {
        {"Full", {{kFullVolume, kFullVolume}, false}, true},
        {"FullButMuted", {{kFullVolume}, true}, false},
        {"SecondChannelDown", {{kFullVolume, kHalf}, false}, false},
        {"FirstChannelDown", {{kHalf, kFullVolume}, false}, false},
        {"AboveFull", {{kFullVolume + 1}, false}, false},
        {"OnlyAMuteKept", {{}, true}, false},
        {"NothingKept", {{}, false}, true},
    };
    // An empty channel list that is not muted counts as unchanged, while a mute with no channels
    // does not.
    for (const auto& row : rows)
        EXPECT_EQ(passesUnchanged(row.volume), row.unchanged) << row.name;
}

} // namespace
} // namespace sonmira::media::server
