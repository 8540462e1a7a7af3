// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tests/audio/OtherProgram.h"
#include "tests/audio/SoundServer.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/CommandOutcome.h"
#include "tests/tools/ExperimentFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace sonmira::check {
namespace {

using testing::Outcome;

// Runs the check command on one parameter file and collects its exit status and everything it
// writes, through outcomeOf. The lambda holds parameterFile by reference, and outcomeOf calls it
// before check returns, so the reference is still valid when it is used.
Outcome check(const std::string& parameterFile) {
    return testing::outcomeOf([&](std::ostream& out, std::ostream& err) {
        return runCheck({parameterFile}, out, err, 250);
    });
}

// sonmira-check against a private PulseAudio with "testsink" (the default, 48 kHz mono,
// described as "Null Output") and "othersink" ("Other"), both at 100 %.
class CheckOutput : public ::testing::Test {
protected:
    // Each test gets new files. Both feedback pictures are written, so no finding about feedback
    // pictures mixes into the output. cd.wav (44.1 kHz) and stereo.wav (two channels) exist for
    // the rows on resampling and remixing. loud.wav exists for the rows on level.
    void SetUp() override {
        folder.writeFeedbackPicture("Tick.bmp");
        folder.writeFeedbackPicture("Cross.bmp");
        // RMS of a 0.25 sine: -15.1 dBFS (-15.05, less a little for the ramps).
        folder.writeTone("a.wav", 48000, 0.5, 1000.0, 0.25);
        // At 0.9 the tone is 20·log10(0.9/0.25) = 11.1 dB above a.wav. That is why LevelPerSound
        // expects 74.9 + 11.1 = 86.0 dB SPL for it, and why it crosses the 85 dB SPL warning.
        folder.writeTone("loud.wav", 48000, 0.5, 1000.0, 0.9);
        folder.writeTone("cd.wav", 44100, 0.5);
        folder.writeTone("stereo.wav", 48000, 0.5, 1000.0, 0.25, 2);
    }
    // Rewrites the same exp.ini on every call and returns its path. The text in output comes after
    // the pair line, so it can open its own section such as [Output]. An empty string leaves the
    // file with no [Output] section at all.
    std::string experiment(const std::string& pairs, const std::string& output) {
        return folder.writeFile("exp.ini",
                                "[nStim]\nnStimuli=1\n[Stimuli]\npair1=" + pairs + "\n" + output);
    }

    // Members are built in the order they are declared. serverFolder must come before server,
    // because server is built from its path. They are destroyed in reverse order, so the server
    // goes away before its folder does.
    testing::ExperimentFolder folder;
    testing::TempFolder serverFolder;
    testaudio::SoundServer server{serverFolder.path(), 48000,
                                  testaudio::SoundServer::Backend::PulseAudio, true};
};

// With no [Output] section the check reports the server's default sink. Without level= it prints
// no levels in dB SPL.
TEST_F(CheckOutput, ReportsTheDefaultOutputWithoutAnOutputSection) {
    const Outcome outcome = check(experiment("a.wav,a.wav", ""));
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The leading "\n" ties the match to the start of a line, so the text cannot match in the
    // middle of another line.
    EXPECT_NE(outcome.out.find("\nOutput: testsink (Null Output), the default: 48000 Hz, s16le, 1 "
                               "channel, volume 100 %, not muted\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("dB SPL"), std::string::npos) << outcome.out;
}

// Lists what else plays on the output now; refuses as START TEST would, and lets be where the
// file allows it.
TEST_F(CheckOutput, ListsOtherProgramsPlayingOnTheOutput) {
    // The tone is long and quiet, so the other program is still playing through every attempt
    // below.
    folder.writeTone("long.wav", 48000, 30.0, 440.0, 0.01);
    const testaudio::OtherProgram mail("testsink", folder.path() / "long.wav", "Mail");
    const std::string listed =
        "Other programs playing there now: \"Mail\" (process " + std::to_string(mail.pid()) + ")";
    Outcome outcome;
    // The other program's stream may not be on the server yet. The loop retries up to 100 times,
    // 50 ms apart (about 5 s), and stops at the first output that lists it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        outcome = check(experiment("a.wav,a.wav", ""));
        if (outcome.out.find(listed) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(outcome.out.find(listed + "\n"), std::string::npos) << outcome.out;
    // With no device= named, a program playing on the default output is only listed and is not
    // refused.
    EXPECT_EQ(outcome.out.find("another program plays"), std::string::npos) << outcome.out;

    // Once testsink is named in [Output], the same program makes the check fail with status 1.
    outcome = check(experiment("a.wav,a.wav", "[Output]\ndevice=testsink\n"));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("  error: Cannot start the test: another program plays on the "
                               "output \"testsink\""),
              std::string::npos)
        << outcome.out;
    // others=mute accepts the other program, so no refusal is printed.
    outcome = check(experiment("a.wav,a.wav", "[Output]\ndevice=testsink\nothers=mute\n"));
    EXPECT_EQ(outcome.out.find("another program plays"), std::string::npos) << outcome.out;
    // Nothing plays on othersink, so its list reads "none".
    outcome = check(experiment("a.wav,a.wav", "[Output]\ndevice=othersink\n"));
    EXPECT_NE(outcome.out.find("Other programs playing there now: none\n"), std::string::npos)
        << outcome.out;
}

// One case of the check: a name for the test, the pairs and the [Output] text for exp.ini, the
// expected exit status, and a piece of text that must appear somewhere in standard output.
struct Row {
    const char* name;
    const char* pairs;
    const char* output;
    const char* pactl; // run before the check; empty: none
    int status;
    const char* expected;
};

// Deriving from the fixture gives each row its own server, folder and sounds. A pactl change made
// by one row therefore never reaches the next.
class CheckOutputRows : public CheckOutput, public ::testing::WithParamInterface<Row> {};

TEST_P(CheckOutputRows, FindsWhatTheOutputDoesToTheExperiment) {
    const Row& row = GetParam();
    // The pactl arguments run through the shell before the check. ASSERT stops the row if the
    // change fails, so the expected error is never checked against an output that was not changed.
    if (*row.pactl != '\0') {
        ASSERT_EQ(std::system((std::string("pactl ") + row.pactl).c_str()), 0);
    }
    const Outcome outcome = check(experiment(row.pairs, row.output));
    EXPECT_EQ(outcome.status, row.status) << outcome.out;
    EXPECT_NE(outcome.out.find(row.expected), std::string::npos) << outcome.out;
}

// The volume rows bracket the calibrated value: 49 % and 55 % both fail against volume=50, while
// 50 % passes. The muted row names no device, so the default testsink is the one checked. The last
// lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckOutputRows,
    ::testing::Values(
        Row{"NamedOutput", "a.wav,a.wav", "[Output]\ndevice=othersink\n", "", 0,
            "\nOutput: othersink (Other): 48000 Hz"},
        Row{"MissingOutputIsAnError", "a.wav,a.wav", "[Output]\ndevice=usb\n", "", 1,
            "  error: Cannot start the test: the output \"usb\" that device= in [Output] names "
            "does not exist. The outputs are:\n  testsink (Null Output)\n  othersink (Other).\n"},
        Row{"VolumeOffIsAnError", "a.wav,a.wav", "[Output]\ndevice=othersink\nvolume=50\n",
            "set-sink-volume othersink 49%", 1,
            "  error: Cannot start the test: the output \"othersink\" is at 49 % (expected "
            "50 %"},
        Row{"VolumeAboveIsAnError", "a.wav,a.wav", "[Output]\ndevice=othersink\nvolume=50\n",
            "set-sink-volume othersink 55%", 1,
            "  error: Cannot start the test: the output \"othersink\" is at 55 % (expected "
            "50 %"},
        Row{"MutedIsAnError", "a.wav,a.wav", "[Output]\nvolume=100\n", "set-sink-mute testsink 1",
            1, "  error: Cannot start the test: the output \"testsink\" is muted"},
        Row{"AlsaDeviceWithVolumeIsAnError", "a.wav,a.wav",
            "[Output]\ndevice=alsa:hw:9,0\nvolume=50\n", "", 1,
            "  error: Cannot start the test: volume=50 in [Output] is to be checked, but the "
            "output's volume cannot be read: \"alsa:hw:9,0\" is an ALSA device"},
        Row{"CalibratedVolumeIsNoError", "a.wav,a.wav", "[Output]\ndevice=othersink\nvolume=50\n",
            "set-sink-volume othersink 50%", 0, "Findings: no errors"},
        Row{"LevelPerSound", "a.wav,loud.wav", "[Output]\nlevel=70\nvolume=100\n", "", 0,
            "Levels at the calibrated volume (level=70.0 dB SPL for the calibration tone at "
            "volume=100 %):\n  a.wav     74.9 dB SPL\n  loud.wav  86.0 dB SPL\n"},
        Row{"LoudSoundIsAWarning", "a.wav,loud.wav", "[Output]\nlevel=70\n", "", 0,
            "  warning: \"loud.wav\": above 85 dB SPL at the calibrated volume\n"},
        Row{"OtherRateIsResampled", "a.wav,cd.wav", "", "", 0,
            "  warning: \"cd.wav\": the server resamples to the output's 48000 Hz"},
        Row{"OtherChannelsAreRemixed", "a.wav,stereo.wav", "", "", 0,
            "  warning: \"stereo.wav\": the server remixes to the output's 1 channel"}),
    [](const auto& row) { return std::string(row.param.name); });

// The server keeps 50 % for the program's stream from an earlier session (a mixer turned it
// down): START TEST refuses, and so does the check, though neither has a stream open yet.
TEST_F(CheckOutput, VolumeTheServerRestoresForTheProgramsStreamIsAnError) {
    // writeTone returns the path of the file it wrote, which the shell command quotes.
    const std::string sound = folder.writeTone("long.wav", 48000, 3.0);
    // paplay's stream under the name the program's streams are kept by.
    const std::string command =
        "paplay --property='application.name=ALSA plug-in [sonmira]' '" + sound +
        "' & pid=$!; sleep 0.7; pactl set-sink-input-volume \"$(pactl list short sink-inputs | "
        "cut -f1 | head -n1)\" 50%; status=$?; sleep 0.3; kill $pid; wait; exit $status";
    // A non-zero status means the volume was never set, so the expected refusal would not be
    // tested.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The experiment has no [Output] section and no stream of the program is open, yet the check
    // still exits with 1.
    const Outcome outcome = check(experiment("a.wav,a.wav", ""));
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(outcome.out.find("  error: Cannot start the test: the sound server gives the "
                               "program's stream 50 % as it opens"),
              std::string::npos)
        << outcome.out;
}

} // namespace
} // namespace sonmira::check
