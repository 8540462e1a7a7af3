// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "media/backend/OutputRoutes.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pulse/PulsePlayer.h"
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

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonmira::media::pulse {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Backend = testaudio::SoundServer::Backend;
using Samples = std::vector<std::int16_t>;

struct ServerCase {
    const char* name;
    Backend backend;
    int rate;
    // The largest |logged - recorded onset| after the constant (see the rows); nothing: the
    // onsets are not compared.
    std::optional<double> onsetToleranceMs;
};

// The player on a private server of its own per case, into its null sink "testsink", checked
// on the sink's recorded monitor.
class PulsePlayerAudio : public ::testing::TestWithParam<ServerCase> {
protected:
    PulsePlayerAudio()
        : m_server(m_serverFolder.path(), GetParam().rate, GetParam().backend,
                   GetParam().backend == Backend::PulseAudio) {}

    int rate() const { return GetParam().rate; }

    std::string writeNoise(const std::string& name, double seconds, std::uint32_t seed,
                           Samples& samples, int encoding = SF_FORMAT_PCM_16) const {
        samples = testaudio::noise(static_cast<std::size_t>(seconds * rate()), seed);
        const std::string path = m_folder / name;
        if (encoding == SF_FORMAT_FLOAT) {
            std::vector<float> fractions;
            for (const std::int16_t sample : samples)
                fractions.push_back(static_cast<float>(sample) / 32768.0f);
            testaudio::writeSound(path, rate(), 1, SF_FORMAT_WAV | encoding, fractions);
        } else {
            testaudio::writeSound(path, rate(), 1, SF_FORMAT_WAV | encoding, samples);
        }
        return path;
    }

    std::int64_t pid() const {
        std::ifstream file(m_serverFolder.path() + "/pulse/pid");
        std::int64_t value = 0;
        file >> value;
        return value;
    }

    testing::TempFolder m_serverFolder;
    testaudio::SoundServer m_server;
    testing::TempFolder m_folder;
};

// A pair heard sample for sample, the Isi to the frame between the two, and its onsets where
// the monitor heard them, after one constant per server and rate.
TEST_P(PulsePlayerAudio, PairsExactAndOnsetsAsTheMonitorHeardThem) {
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 0.1, 1, first);
    // Float samples of 16-bit values: one float stream carries both unchanged.
    const std::string secondPath = writeNoise("second.wav", 0.08, 2, second, SF_FORMAT_FLOAT);
    PulsePlayer player(PulsePlayer::Options{40ms, 2s, 5s, "testsink"});

    testaudio::MonitorRecorder recorder(rate());
    recorder.waitFor(static_cast<std::size_t>(rate() / 10));
    std::vector<PairTiming> timings;
    const std::uint32_t isiMs = 137;
    // Some ten seconds of trials: a recording tied to the clock at the wrong rate drifts from
    // the onsets by more than the tolerance over them.
    for (int trial = 0; trial < 16; ++trial) {
        timings.push_back(player.playPair(firstPath, isiMs, secondPath));
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * (trial % 8)));
    }
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate() / 2));
    const Samples recording = recorder.stop();

    const std::vector<double> errors =
        testaudio::checkPairsHeard(timings, recording, first, second, recorder, rate(), isiMs);
    ASSERT_GE(errors.size(), 16u);
    if (GetParam().onsetToleranceMs)
        testaudio::expectOnsetsAgree(errors, *GetParam().onsetToleranceMs);
}

// Told to move the program's stream, the server refuses, or the stream is found moved and
// the next sound plays on the sink again.
TEST_P(PulsePlayerAudio, AStreamTheServerIsToldToMoveStaysOnItsSink) {
    if (GetParam().backend != Backend::PulseAudio)
        GTEST_SKIP() << "the second sink is PulseAudio's only";
    Samples sound;
    const std::string path = writeNoise("sound.wav", 0.1, 3, sound);
    PulsePlayer player(PulsePlayer::Options{40ms, 2s, 5s, "testsink"});
    player.PlayStimulus(path);
    // Every sink input of this server is the player's.
    const int moved =
        std::system("for input in $(pactl list short sink-inputs | cut -f1); do "
                    "pactl move-sink-input $input othersink 2>/dev/null && exit 0; done; exit 1");
    EXPECT_NE(moved, 0) << "the server moved a stream it was told not to";

    testaudio::MonitorRecorder recorder(rate());
    recorder.waitFor(static_cast<std::size_t>(rate() / 10));
    player.PlayStimulus(path);
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate() / 2));
    EXPECT_TRUE(testaudio::findExact(recorder.stop(), sound)) << "not heard on its sink";
}

// A server held up in the middle of a pair runs dry, and the player says so.
TEST_P(PulsePlayerAudio, AStarvedServerGivesAnUnderrun) {
    if (GetParam().backend != Backend::PulseAudio)
        GTEST_SKIP() << "the private PipeWire's process is not one to stop";
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 0.6, 4, first);
    const std::string secondPath = writeNoise("second.wav", 0.6, 5, second);
    PulsePlayer player(PulsePlayer::Options{40ms, 5s, 5s, "testsink"});
    player.PlayStimulus(firstPath);
    const pid_t server = static_cast<pid_t>(pid());
    ASSERT_GT(server, 0);
    std::thread stopper([server] {
        std::this_thread::sleep_for(200ms);
        ::kill(server, SIGSTOP);
        std::this_thread::sleep_for(150ms);
        ::kill(server, SIGCONT);
    });
    const PairTiming timing = player.playPair(firstPath, 100, secondPath);
    stopper.join();
    EXPECT_GT(timing.underruns, 0u);
    EXPECT_GT(player.counters().split + player.counters().gapsStretched, 0u);
}

// The program's backend on this server: sinks and the default go the server's route, the
// volume guard sees that stream and the volume the server keeps for it, a missing sink is
// refused with the list.
TEST_P(PulsePlayerAudio, TheBackendRoutesToTheServerAndTheGuardSeesItsStream) {
    if (GetParam().backend != Backend::PulseAudio)
        GTEST_SKIP() << "stream-restore is PulseAudio's module";
    Samples sound;
    const std::string path = writeNoise("sound.wav", 0.1, 6, sound);
    {
        RoutedPlayer player;
        EXPECT_EQ(player.route().kind, OutputRoute::Kind::Server);
        EXPECT_EQ(resolveOutputRoute("testsink"),
                  (OutputRoute{OutputRoute::Kind::Server, "testsink", ""}));
        EXPECT_EQ(resolveOutputRoute("alsa:null"),
                  (OutputRoute{OutputRoute::Kind::PortAudio, "alsa:null", "null"}));
        EXPECT_EQ(resolveOutputRoute(""), (OutputRoute{OutputRoute::Kind::Server, "", ""}));
    }
    const auto refusal = [](SoundBackend& backend, const OutputSettings& settings) {
        return testaudio::refusalOf(backend.output(), settings);
    };
    {
        const std::unique_ptr<SoundBackend> backend = makeSoundBackend();
        const std::string missing = refusal(*backend, {"headphones", {}, {}});
        EXPECT_NE(missing.find("\"headphones\""), std::string::npos) << missing;
        EXPECT_NE(missing.find("othersink"), std::string::npos) << missing;

        EXPECT_EQ(refusal(*backend, {"testsink", {}, {}}), "");
        backend->player().PlayStimulus(path);
        ASSERT_EQ(std::system("pactl set-sink-input-volume "
                              "$(pactl list short sink-inputs | cut -f1 | head -n1) 50%"),
                  0);
        const std::string turnedDown = refusal(*backend, {"testsink", {}, {}});
        EXPECT_NE(turnedDown.find("own stream in the sound server is at 50 %"), std::string::npos)
            << turnedDown;
    }
    // A new start of the program: the server keeps that volume for its next stream.
    const std::unique_ptr<SoundBackend> backend = makeSoundBackend();
    const std::string restored = refusal(*backend, {"testsink", {}, {}});
    EXPECT_NE(restored.find("gives the program's stream 50 % as it opens"), std::string::npos)
        << restored;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PulsePlayerAudio,
    // PipeWire's PulseAudio service reports a read index that strays by several milliseconds
    // on a loaded machine (README): only its gaps and samples are checked.
    ::testing::Values(ServerCase{"PulseAudio48k", Backend::PulseAudio, 48000, 0.5},
                      ServerCase{"PulseAudio44k", Backend::PulseAudio, 44100, 0.5},
                      ServerCase{"PipeWire48k", Backend::PipeWire, 48000, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace sonmira::media::pulse
