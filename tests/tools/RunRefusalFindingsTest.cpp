// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/RunRefusalFindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::check {
namespace {

using media::server::kFullVolume;
using media::server::ServerState;

// Half of full volume, the level both outputs of the lab state below are set to.
constexpr std::uint32_t kHalf = kFullVolume / 2;

// Two outputs at 50 %, nothing kept for the program's stream.
ServerState lab() {
    ServerState state;
    state.sinks = {{"testsink", "Test", 48000, 1, "s16le", {{kHalf}, false}},
                   {"othersink", "Other", 48000, 1, "s16le", {{kHalf}, false}}};
    state.defaultSink = "testsink";
    return state;
}

struct Row {
    const char* name;
    media::OutputSettings settings;
    std::function<void(ExperimentCheck&)> change; // null: one safe pair, the lab as it is
    std::vector<Finding> found;                   // the check's own findings before
    std::vector<std::string> expected;            // the errors added
};

class RunRefusalFindingsTest : public ::testing::TestWithParam<Row> {};

TEST_P(RunRefusalFindingsTest, AreTheRefusalsStartTestMakes) {
    const Row& row = GetParam();
    ExperimentCheck check;
    // Every row starts from the same check, one pair and the lab's two outputs, with the row's
    // output settings; its change, if any, is applied afterwards.
    check.parameterFile = "exp.ini";
    check.params.Pairs = {{0, "a.wav", "b.wav"}};
    check.output.settings = row.settings;
    check.output.state = lab();
    if (row.change)
        row.change(check);
    std::vector<std::string> errors;
    // Every finding returned must be an error. Their texts are collected in order and compared
    // whole, so any new or reworded refusal shows up as a failure.
    for (const Finding& finding : runRefusalFindings(check, std::nullopt, row.found)) {
        EXPECT_EQ(finding.severity, Severity::Error) << finding.text;
        errors.push_back(finding.text);
    }
    EXPECT_EQ(errors, row.expected);
}

// The second value of the settings is the expected volume in percent. In the first row othersink
// is at 50 %, as expected, so nothing is refused.
const Row kRows[] = {
    {"CalibratedOutput", {"othersink", 50, 70.0}, nullptr, {}, {}},
    {"OutputAbove",
     {"othersink", 50, {}},
     [](ExperimentCheck& c) {
         // Computes 55 % of full volume, so the message reports 55 % against the 50 % asked for.
         c.output.state->sinks[1].volume.channels = {kFullVolume * 55 / 100};
     },
     {},
     {"Cannot start the test: the output \"othersink\" is at 55 % (expected 50 % on every "
      "channel, as volume= in [Output] gives). Set it back with pactl set-sink-volume othersink "
      "50% (or the mixer), or calibrate again with sonmira-calibrate."}},
    {"OutputMuted",
     {"", 50, {}},
     [](ExperimentCheck& c) { c.output.state->sinks[0].volume.muted = true; },
     {},
     {"Cannot start the test: the output \"testsink\" is muted (expected 50 %, not muted). Unmute "
      "it. Set it back with pactl set-sink-volume testsink 50% (or the mixer), or calibrate again "
      "with sonmira-calibrate."}},
    {"AlsaDeviceWithVolume",
     {"alsa:hw:1,0", 50, {}},
     nullptr,
     {},
     {"Cannot start the test: volume=50 in [Output] is to be checked, but the output's volume "
      "cannot be read: \"alsa:hw:1,0\" is an ALSA device, played to without a sound server. Set "
      "the level by its own mixer and remove volume= from the parameter file, or play through "
      "the sound server."}},
    {"NoServerWithVolume",
     {"", 50, {}},
     [](ExperimentCheck& c) { c.output.state.reset(); },
     {},
     {"Cannot start the test: volume=50 in [Output] is to be checked, but the output's volume "
      "cannot be read: no sound server answers. Set the level by its own mixer and remove "
      "volume= from the parameter file, or play through the sound server."}},
    {"StreamRestoredAtHalf",
     {},
     [](ExperimentCheck& c) {
         // The output settings are left empty here: a stream volume kept from an earlier session
         // is refused on its own, whatever the outputs are set to.
         c.output.state->restored = media::server::RestoredVolume{
             "sink-input-by-application-name:ALSA plug-in [sonmira]", {{kHalf}, false}};
     },
     {},
     {"Cannot start the test: the sound server gives the program's stream 50 % as it opens, a "
      "volume kept from an earlier session (under \"sink-input-by-application-name:ALSA plug-in "
      "[sonmira]\"); it must be at 100 % and not muted, or the samples heard are not the files'. "
      "Play a pair with Play Example and set the program's stream to 100 % and unmuted in the "
      "mixer while it plays."}},
    {"MissingOutput",
     {"usb", {}, {}},
     nullptr,
     {},
     {"Cannot start the test: the output \"usb\" that device= in [Output] names does not exist. "
      "The outputs are:\n  testsink (Test)\n  othersink (Other)."}},
    // The check's own finding says it already; the output is still checked.
    {"BadSeedToldAndOutputMuted",
     {"", 50, {}},
     [](ExperimentCheck& c) {
         // The check's own error for the seed is not repeated among the refusals, yet the muted
         // output is still found.
         c.params.Seed = "soon";
         c.output.state->sinks[0].volume.muted = true;
     },
     {{Severity::Error, "seed=soon ...: START TEST refuses"}},
     {"Cannot start the test: the output \"testsink\" is muted (expected 50 %, not muted). Unmute "
      "it. Set it back with pactl set-sink-volume testsink 50% (or the mixer), or calibrate again "
      "with sonmira-calibrate."}},
    // No finding of the check's own says it: the refusal is the error.
    {"UnsafeNameNotToldOtherwise",
     {},
     [](ExperimentCheck& c) {
         // A warning does not count as telling the user. The tab in the name becomes the refusal,
         // since it would split the results file's fields.
         c.params.Pairs = {{0, "a\tb.wav", "c.wav"}};
     },
     {{Severity::Warning, "a warning"}},
     {"Cannot start the test: the first name of pair 0 (key pair1) holds a TAB (character 9), "
      "which would break the lines of the results file"}},
};

// Each row's name becomes its test name, so names must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, RunRefusalFindingsTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace sonmira::check
