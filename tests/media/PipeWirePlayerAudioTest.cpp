// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/backend/OutputRoutes.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pipewire/PipeWirePlayer.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OutputRefusal.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/media/PairOnsetChecks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace sonmira::media::pipewire {
namespace {

using namespace std::chrono_literals;
using Backend = testaudio::SoundServer::Backend;
using Samples = std::vector<std::int16_t>;

// What `command` prints, its trailing newline removed.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The player on a private PipeWire server of its own per test, into its null sink
// "testsink", checked on the sink's recorded monitor; the graph at the rate of the row.
class PipeWirePlayerAudio : public ::testing::TestWithParam<int> {
protected:
    PipeWirePlayerAudio() : m_server(m_serverFolder.path(), kRate, Backend::PipeWire) {}

    std::string writeNoise(const std::string& name, double seconds, std::uint32_t seed,
                           Samples& samples, int encoding = SF_FORMAT_PCM_16) const {
        samples = testaudio::noise(static_cast<std::size_t>(seconds * kRate), seed);
        const std::string path = m_folder / name;
        if (encoding == SF_FORMAT_FLOAT) {
            std::vector<float> fractions;
            for (const std::int16_t sample : samples)
                fractions.push_back(static_cast<float>(sample) / 32768.0f);
            testaudio::writeSound(path, kRate, 1, SF_FORMAT_WAV | encoding, fractions);
        } else {
            testaudio::writeSound(path, kRate, 1, SF_FORMAT_WAV | encoding, samples);
        }
        return path;
    }

    static PipeWirePlayer::Options onTestSink() {
        PipeWirePlayer::Options options;
        options.sink = "testsink";
        return options;
    }

    const int kRate = GetParam();
    sonmira::testing::TempFolder m_serverFolder;
    testaudio::SoundServer m_server;
    sonmira::testing::TempFolder m_folder;
};

// A pair heard sample for sample, the Isi to the frame between the two, and its onsets where
// the monitor heard them, after one constant.
TEST_P(PipeWirePlayerAudio, PairsExactAndOnsetsAsTheMonitorHeardThem) {
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 0.1, 1, first);
    // Float samples of 16-bit values: one float stream carries both unchanged.
    const std::string secondPath = writeNoise("second.wav", 0.08, 2, second, SF_FORMAT_FLOAT);
    PipeWirePlayer player(onTestSink());

    testaudio::MonitorRecorder recorder(kRate);
    recorder.waitFor(static_cast<std::size_t>(kRate / 10));
    std::vector<PairTiming> timings;
    const std::uint32_t isiMs = 137;
    for (int trial = 0; trial < 8; ++trial) {
        timings.push_back(player.playPair(firstPath, isiMs, secondPath));
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * trial));
    }
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(kRate / 2));
    const Samples recording = recorder.stop();

    const std::vector<double> errors =
        testaudio::checkPairsHeard(timings, recording, first, second, recorder, kRate, isiMs);
    ASSERT_GE(errors.size(), 8u);
    testaudio::expectOnsetsAgree(errors, 0.5);
}

// Told to move the program's stream to another sink, the server leaves it where it is, or the
// player finds it moved and its next sound plays on the sink again.
TEST_P(PipeWirePlayerAudio, AStreamTheServerIsToldToMoveStaysOnItsSink) {
    ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=othersink >/dev/null"), 0);
    Samples sound;
    const std::string path = writeNoise("sound.wav", 0.1, 3, sound);
    PipeWirePlayer player(onTestSink());
    player.PlayStimulus(path);
    // Every sink input of this server is the player's.
    const std::string input = output("pactl list short sink-inputs | cut -f1 | head -n1");
    ASSERT_FALSE(input.empty()) << "the player's stream is not among the server's streams";
    std::system(("pactl move-sink-input " + input + " othersink 2>/dev/null").c_str());
    std::this_thread::sleep_for(300ms);
    const bool stayed = output("pactl list short sink-inputs | cut -f2") ==
                        output("pactl list short sinks | grep -w testsink | cut -f1");

    testaudio::MonitorRecorder recorder(kRate);
    recorder.waitFor(static_cast<std::size_t>(kRate / 10));
    player.PlayStimulus(path);
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(kRate / 2));
    EXPECT_TRUE(testaudio::findExact(recorder.stop(), sound)) << "not heard on its sink";
    // Moved anyway: the player found it and opened a stream on its sink anew.
    EXPECT_TRUE(stayed || player.counters().streamsOpened == 2)
        << "stayed: " << stayed << ", streams opened: " << player.counters().streamsOpened;
    std::printf("the stream %s\n", stayed ? "stayed on its sink" : "was moved and reopened");
}

// The program's process stopped for 150 ms in the middle of a pair: the graph plays on
// without the stream's buffers, and the player says so.
TEST_P(PipeWirePlayerAudio, AStarvedStreamGivesAnUnderrun) {
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 0.6, 4, first);
    const std::string secondPath = writeNoise("second.wav", 0.6, 5, second);
    PipeWirePlayer::Options options = onTestSink();
    options.stallLimit = 5s;
    PipeWirePlayer player(options);
    player.PlayStimulus(firstPath);
    const pid_t self = ::getpid();
    const pid_t stopper = ::fork();
    ASSERT_GE(stopper, 0);
    if (stopper == 0) {
        ::usleep(200'000);
        ::kill(self, SIGSTOP);
        ::usleep(150'000);
        ::kill(self, SIGCONT);
        ::_exit(0);
    }
    const PairTiming timing = player.playPair(firstPath, 100, secondPath);
    ::waitpid(stopper, nullptr, 0);
    EXPECT_GT(timing.underruns, 0u);
    EXPECT_GT(player.counters().split + player.counters().gapsStretched, 0u);
}

// A pair played with nothing in the way gives no underrun: the count is not noise.
TEST_P(PipeWirePlayerAudio, AnUnhinderedPairGivesNoUnderrun) {
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 0.3, 6, first);
    const std::string secondPath = writeNoise("second.wav", 0.3, 7, second);
    PipeWirePlayer player(onTestSink());
    int clean = 0;
    for (int trial = 0; trial < 4; ++trial)
        clean += player.playPair(firstPath, 250, secondPath).underruns == 0;
    // A loaded machine may hold the server up once; most pairs must be clean.
    EXPECT_GE(clean, 3);
}

// The program's backend on a PipeWire server: sinks and the default take PipeWire's own
// route, `alsa:` devices PortAudio's; the volume guard sees the stream at the volume the
// server gave it (the player sets none), and a missing sink is refused with the list.
TEST_P(PipeWirePlayerAudio, TheBackendRoutesToPipeWireAndTheGuardSeesItsStream) {
    Samples sound;
    const std::string path = writeNoise("sound.wav", 0.1, 8, sound);
    {
        RoutedPlayer player;
        player.playTo(resolveOutputRoute("testsink"));
        EXPECT_EQ(player.route().kind, OutputRoute::Kind::PipeWire);
        player.playTo(resolveOutputRoute("alsa:null"));
        EXPECT_EQ(player.route().kind, OutputRoute::Kind::PortAudio);
        player.playTo(resolveOutputRoute(""));
        EXPECT_EQ(player.route().kind, OutputRoute::Kind::PipeWire);
    }
    const auto refusal = [](SoundBackend& backend, const OutputSettings& settings) {
        return testaudio::refusalOf(backend.output(), settings);
    };
    const std::unique_ptr<SoundBackend> backend = makeSoundBackend();
    const std::string missing = refusal(*backend, {"headphones", {}, {}});
    EXPECT_NE(missing.find("\"headphones\""), std::string::npos) << missing;
    EXPECT_NE(missing.find("testsink"), std::string::npos) << missing;

    EXPECT_EQ(refusal(*backend, {"testsink", {}, {}}), "");
    testaudio::MonitorRecorder recorder(kRate);
    recorder.waitFor(static_cast<std::size_t>(kRate / 10));
    backend->player().PlayStimulus(path);
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(kRate / 2));
    EXPECT_TRUE(testaudio::findExact(recorder.stop(), sound));
    EXPECT_EQ(output("pactl list sink-inputs | grep -c 'Volume:.* 100% '"), "1");
    EXPECT_EQ(backend->output().changedSinceRun(), std::nullopt);
    ASSERT_EQ(std::system("pactl set-sink-input-volume "
                          "$(pactl list short sink-inputs | cut -f1 | head -n1) 50%"),
              0);
    EXPECT_NE(backend->output().changedSinceRun(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rates, PipeWirePlayerAudio, ::testing::Values(48000, 44100),
                         [](const auto& row) { return std::to_string(row.param); });

} // namespace
} // namespace sonmira::media::pipewire
