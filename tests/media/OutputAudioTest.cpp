// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/RoutedOutput.h"
#include "media/pause/SleepPause.h"
#include "media/portaudio/OutputDevice.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/server/PulseServer.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OutputRefusal.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace sonmira::media {
namespace {

using Samples = std::vector<std::int16_t>;
constexpr int kRate = 48000;
using Backend = testaudio::SoundServer::Backend;

// Runs pactl against the private server; the test fails when it does.
void pactl(const std::string& arguments) {
    const std::string command = "pactl " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A private PulseAudio of its own for every test, with the two null sinks "testsink" (the
// default) and "othersink" and the stream-restore module, so that the volumes one test keeps
// never reach the next (or a private PipeWire, with "testsink" only). The real player, aimed by the
// real output control.
class OutputAudio : public ::testing::Test {
protected:
    explicit OutputAudio(Backend backend = Backend::PulseAudio)
        : m_server(m_serverFolder.path(), kRate, backend, backend == Backend::PulseAudio) {}

    // The volume set for the program's stream in a mixer is kept by the server and given to
    // its next stream: a new program start opens its stream at that volume.
    void streamTurnedDownRefusesTheRunOpenOrRestored() {
        Samples sound;
        const std::string path = writeNoise("sound.wav", 21, sound);
        m_player->PlayStimulus(path);
        EXPECT_EQ(refusal({}), "");
        pactl("set-sink-input-volume " + std::to_string(ownStream()) + " 50%");
        EXPECT_NE(refusal({}).find("own stream in the sound server is at 50 %"), std::string::npos)
            << refusal({});

        // A new start of the program: a player that has not opened its stream yet.
        m_player = std::make_unique<PortAudioPlayer>();
        // PipeWire's session manager keeps the volume a moment later.
        std::string restored;
        for (int attempt = 0; attempt < 50 && restored.empty(); ++attempt) {
            restored = refusal({});
            if (restored.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_NE(restored.find("gives the program's stream 50 % as it opens"), std::string::npos)
            << restored;

        // Play Example still plays, and its stream does come up at the restored volume.
        m_player->PlayStimulus(path);
        EXPECT_NE(refusal({}).find("own stream in the sound server is at 50 %"), std::string::npos);
    }

    std::string writeNoise(const std::string& name, std::uint32_t seed, Samples& samples,
                           std::size_t frames = kRate / 5) const {
        samples = testaudio::noise(frames, seed);
        const std::string path = m_folder / name;
        testaudio::writeSound(path, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples);
        return path;
    }

    // This process's stream in the server; fails the test when there is none.
    std::uint32_t ownStream() {
        const auto server = server::PulseServer::connect();
        EXPECT_TRUE(server);
        const server::ServerState state = server->read(server::ownRestoreKey());
        EXPECT_FALSE(state.ownStreams.empty());
        return state.ownStreams.empty() ? 0 : state.ownStreams.front().index;
    }

    std::string refusal(const OutputSettings& settings) {
        return testaudio::refusalOf(m_output, settings);
    }

    testing::TempFolder m_serverFolder;
    testing::TempFolder m_folder;
    testaudio::SoundServer m_server;
    std::unique_ptr<PortAudioPlayer> m_player = std::make_unique<PortAudioPlayer>();
    // The PortAudio player through ALSA's pulse plugin on whatever the route names, so that
    // the checks meet a stream of the program's on each sink.
    class PluginRoute : public RouteFollower {
    public:
        explicit PluginRoute(std::unique_ptr<PortAudioPlayer>& player) : m_player(player) {}
        void playTo(const OutputRoute& route) override {
            m_player->playTo(alsaDeviceFor(route.device));
        }
        void reopen() override { m_player->reopen(); }

    private:
        std::unique_ptr<PortAudioPlayer>& m_player;
    };
    PluginRoute m_route{m_player};
    RoutedOutput m_output{m_route};
};

TEST_F(OutputAudio, NamedOutputGetsEverySampleAndTheDefaultNone) {
    Samples first;
    Samples second;
    const std::string firstPath = writeNoise("first.wav", 11, first);
    const std::string secondPath = writeNoise("second.wav", 12, second);
    m_output.choose({"othersink", {}, {}});
    // A busy machine can make the server drop out now and then, which says nothing about
    // where the samples go; one of a few plays must arrive whole.
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        testaudio::MonitorRecorder named(kRate, "othersink");
        testaudio::MonitorRecorder other(kRate, "testsink");
        named.waitFor(kRate / 10);
        m_player->PlayStimulus(firstPath);
        m_player->PlayStimulus(secondPath);
        named.waitFor(named.recorded() + kRate / 2);
        const Samples heard = named.stop();
        const Samples elsewhere = other.stop();
        EXPECT_TRUE(std::all_of(elsewhere.begin(), elsewhere.end(), [](std::int16_t sample) {
            return sample == 0;
        })) << "the default output played something";
        const auto firstAt = testaudio::findExact(heard, first);
        if (firstAt && testaudio::findExact(heard, second, *firstAt + first.size()))
            return;
        failures += " attempt " + std::to_string(attempt) + ": not heard whole;";
    }
    FAIL() << failures;
}

TEST_F(OutputAudio, MissingOutputFailsNamingItAndListingTheOutputs) {
    try {
        m_output.choose({"headphones", {}, {}});
        FAIL() << "chose a missing output";
    } catch (const OutputRefused& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Cannot play to the output: the output \"headphones\" that device= in [Output] "
                  "names does not exist. The outputs are:\n  testsink (Null Output)\n  othersink "
                  "(Other).");
    }
    EXPECT_NE(refusal({"headphones", {}, {}}).find("\"headphones\""), std::string::npos);
}

struct VolumeCase {
    const char* name;
    const char* setUp; // pactl commands, ";"-separated
    const char* expected;
};

class OutputVolumes : public OutputAudio, public ::testing::WithParamInterface<VolumeCase> {};

// Through the trial loop, with only the playing faked: the file is never created.
TEST_P(OutputVolumes, RefuseTheRunWithTheResultsFileUntouched) {
    std::istringstream commands(GetParam().setUp);
    for (std::string command; std::getline(commands, command, ';');)
        pactl(command);
    setup::TestState test;
    test.Pairs = {{0, "a.wav", "b.wav"}};
    test.Output = {"othersink", 50, 70.0};
    test.ResultsFileName = m_folder / "out.dat";
    testing::FakeMedia media;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    try {
        run::TrialLoop(test, media, media, m_output, random, answer, window).run();
        FAIL() << "the run started";
    } catch (const OutputRefused& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().expected), std::string::npos)
            << refused.what();
    }
    EXPECT_FALSE(std::filesystem::exists(test.ResultsFileName));
    EXPECT_TRUE(media.log().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutputVolumes,
    ::testing::Values(VolumeCase{"OffByOnePercent", "set-sink-volume othersink 49%",
                                 "the output \"othersink\" is at 49 % (expected 50 %"},
                      VolumeCase{"Muted", "set-sink-volume othersink 50%;set-sink-mute othersink 1",
                                 "the output \"othersink\" is muted"}),
    [](const auto& row) { return std::string(row.param.name); });

// Play Example to one output, then the file changed to name another: the stream left open
// on the first is no reason to refuse, and the run's sounds are heard on the other alone.
TEST_F(OutputAudio, StreamOpenOnTheOutputChosenBeforeIsClosedFirst) {
    Samples sound;
    const std::string path = writeNoise("sound.wav", 41, sound);
    // Where one play of the sound is heard: on testsink, on othersink.
    const auto heardOn = [&] {
        testaudio::MonitorRecorder chosenBefore(kRate, "testsink");
        testaudio::MonitorRecorder named(kRate, "othersink");
        named.waitFor(kRate / 10);
        m_player->PlayStimulus(path);
        named.waitFor(named.recorded() + kRate / 2);
        return std::pair(testaudio::findStart(chosenBefore.stop(), sound, 100).has_value(),
                         testaudio::findStart(named.stop(), sound, 100).has_value());
    };
    m_output.choose({"testsink", {}, {}});
    EXPECT_EQ(heardOn(), std::pair(true, false)) << "Play Example to testsink";
    EXPECT_EQ(refusal({"othersink", {}, {}}), "");
    EXPECT_EQ(heardOn(), std::pair(false, true)) << "the run's sound to othersink";
}

TEST_F(OutputAudio, CalibratedVolumeLetsTheRunStart) {
    pactl("set-sink-volume othersink 50%");
    EXPECT_EQ(refusal({"othersink", 50, 70.0}), "");
}

TEST_F(OutputAudio, StreamTurnedDownRefusesTheRunOpenOrRestored) {
    streamTurnedDownRefusesTheRunOpenOrRestored();
}

// What a run's timing log names as its output: the sink the run plays to and its volume.
TEST_F(OutputAudio, FactsNameTheSinkTheRunPlaysToAndItsVolume) {
    pactl("set-default-sink testsink");
    pactl("set-sink-volume testsink 100%");
    EXPECT_EQ(refusal({}), "");
    EXPECT_EQ(m_output.facts(), (OutputFacts{"testsink", 100}));

    pactl("set-sink-volume othersink 60%");
    EXPECT_EQ(refusal({"othersink", {}, {}}), "");
    EXPECT_EQ(m_output.facts(), (OutputFacts{"othersink", 60}));
}

class OutputAudioPipeWire : public OutputAudio {
protected:
    OutputAudioPipeWire() : OutputAudio(Backend::PipeWire) {}
};

TEST_F(OutputAudioPipeWire, StreamTurnedDownRefusesTheRunOpenOrRestored) {
    streamTurnedDownRefusesTheRunOpenOrRestored();
}

TEST_F(OutputAudio, VolumeChangedDuringARunEndsItBeforeTheNextTrialsSounds) {
    // At 100 % the monitor records the files' own samples.
    std::array<Samples, 4> sounds;
    setup::TestState test;
    test.Pairs = {{0, writeNoise("a.wav", 31, sounds[0]), writeNoise("b.wav", 32, sounds[1])},
                  {1, writeNoise("c.wav", 33, sounds[2]), writeNoise("d.wav", 34, sounds[3])}};
    test.Isi = 50;
    test.Repeats = 1;
    test.Output = {"testsink", 100, {}};
    test.ResultsFileName = m_folder / "out.dat";
    SleepPause pause;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    // Someone turns the output down while the subject answers the first trial.
    window.answersWhenWaiting.push_back([&answer] {
        pactl("set-sink-volume testsink 99%");
        answer.Response = 1;
    });

    testaudio::MonitorRecorder recorder(kRate);
    recorder.waitFor(kRate / 10);
    std::string message;
    try {
        run::TrialLoop(test, *m_player, pause, m_output, random, answer, window).run();
    } catch (const run::OutputChanged& changed) {
        message = changed.what();
    } catch (const std::exception& error) {
        FAIL() << "ended by something else: " << error.what();
    }
    recorder.waitFor(recorder.recorded() + kRate / 2);
    const Samples recording = recorder.stop();

    EXPECT_NE(message.find("The test was ended before trial 1: the output \"testsink\" is at "
                           "99 % (expected 100 %"),
              std::string::npos)
        << message;
    std::ifstream in(test.ResultsFileName);
    std::vector<std::string> records;
    std::vector<std::string> pairs;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(";"))
            continue;
        records.push_back(line.substr(line.rfind('\t') + 1));
        const std::size_t pairField = line.find('\t') + 1;
        pairs.push_back(line.substr(pairField, line.find('\t', pairField) - pairField));
    }
    EXPECT_EQ(records, (std::vector<std::string>{"1\r", "-1\r"}));
    // The first trial's two sounds were heard; of the second trial's none.
    ASSERT_FALSE(pairs.empty());
    const std::size_t firstPair = pairs.front() == "0" ? 0 : 2;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const bool played = i == firstPair || i == firstPair + 1;
        EXPECT_EQ(testaudio::findStart(recording, sounds[i], 100).has_value(), played)
            << "sound " << i;
    }
}

// The module that made othersink, and its arguments, as the server lists it.
struct SinkModule {
    std::string index;
    std::string arguments;
};

SinkModule otherSinkModule() {
    FILE* list = ::popen("pactl list short modules", "r");
    SinkModule found;
    std::array<char, 1024> line{};
    while (list != nullptr && std::fgets(line.data(), line.size(), list) != nullptr) {
        std::istringstream fields(line.data());
        std::string index;
        std::string name;
        std::getline(fields, index, '\t');
        std::getline(fields, name, '\t');
        std::string arguments;
        std::getline(fields, arguments, '\t');
        if (arguments.find("sink_name=othersink") != std::string::npos)
            found = {index, arguments};
    }
    if (list != nullptr)
        ::pclose(list);
    return found;
}

// The sink the run plays to is unloaded while a trial's sounds play: the server moves the
// stream to testsink, and the rest of the pair is heard there. The subject's click during
// the sounds is no answer to them.
TEST_F(OutputAudio, OutputUnloadedWhileAPairPlaysEndsTheRunWithTheTrialRecordedMinusOne) {
    const SinkModule other = otherSinkModule();
    ASSERT_FALSE(other.index.empty());
    Samples first;
    Samples second;
    setup::TestState test;
    test.Pairs = {{0, writeNoise("long1.wav", 51, first, kRate * 3 / 2),
                   writeNoise("long2.wav", 52, second, kRate * 3 / 2)}};
    test.Isi = 50;
    test.Repeats = 1;
    test.Output = {"othersink", {}, {}};
    test.ResultsFileName = m_folder / "out.dat";
    test.ParamFileName = m_folder / "exp.ini";
    std::ofstream(test.ParamFileName) << "[nStim]\nnStimuli=1\n";
    test.LogFileName = m_folder / "timing.tsv";
    SleepPause pause;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    window.clickSame();

    std::thread unload([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        pactl("unload-module " + other.index);
    });
    std::string message;
    try {
        run::TrialLoop(test, *m_player, pause, m_output, random, answer, window).run();
    } catch (const run::OutputChanged& changed) {
        message = changed.what();
    } catch (const std::exception& error) {
        message = std::string("ended by something else: ") + error.what();
    }
    unload.join();

    EXPECT_EQ(message, "Trial 0 was not heard as set up: the output \"othersink\" that device= in "
                       "[Output] names went away; the sound server moved the program's stream to "
                       "\"testsink\". The output changed while its sounds played, so it is "
                       "recorded with -1 and the test was ended.");
    std::ifstream results(test.ResultsFileName);
    std::string line;
    std::vector<std::string> records;
    while (std::getline(results, line))
        if (!line.starts_with(";"))
            records.push_back(line.substr(line.rfind('\t') + 1));
    EXPECT_EQ(records, (std::vector<std::string>{"-1\r"}));
    std::ifstream log(test.LogFileName);
    std::string header;
    std::string row;
    std::getline(log, header);
    std::getline(log, row);
    EXPECT_NE(row.find("\ttestsink\t\t100\t"), std::string::npos) << row;
}

// The sink came back after it went away under an open stream: Play Example and the next run
// play to it again, not to the sink the server moved the stream to.
TEST_F(OutputAudio, OutputBackAgainIsPlayedToAgain) {
    const SinkModule other = otherSinkModule();
    ASSERT_FALSE(other.index.empty());
    Samples sound;
    const std::string path = writeNoise("sound.wav", 61, sound);
    m_output.choose({"othersink", {}, {}});
    m_player->PlayStimulus(path);
    pactl("unload-module " + other.index);
    pactl("load-module module-null-sink " + other.arguments + " >/dev/null");

    // Play Example.
    {
        testaudio::MonitorRecorder named(kRate, "othersink");
        testaudio::MonitorRecorder moved(kRate, "testsink");
        named.waitFor(kRate / 10);
        m_output.choose({"othersink", {}, {}});
        m_player->PlayStimulus(path);
        named.waitFor(named.recorded() + kRate / 2);
        EXPECT_TRUE(testaudio::findStart(named.stop(), sound, 100).has_value())
            << "Play Example was not heard on othersink";
        EXPECT_FALSE(testaudio::findStart(moved.stop(), sound, 100).has_value());
    }

    // START TEST: moved away once more, the check before the run reopens the stream where
    // the file names it instead of refusing.
    const SinkModule back = otherSinkModule();
    pactl("unload-module " + back.index);
    pactl("load-module module-null-sink " + back.arguments + " >/dev/null");
    EXPECT_EQ(refusal({"othersink", {}, {}}), "");
    setup::TestState test;
    test.Pairs = {{0, path, path}};
    test.Isi = 50;
    test.Repeats = 1;
    test.Output = {"othersink", {}, {}};
    test.ResultsFileName = m_folder / "out.dat";
    SleepPause pause;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    window.answersWhenWaiting.push_back([&answer] { answer.Response = 0; });
    testaudio::MonitorRecorder named(kRate, "othersink");
    named.waitFor(kRate / 10);
    EXPECT_NO_THROW(run::TrialLoop(test, *m_player, pause, m_output, random, answer, window).run());
    named.waitFor(named.recorded() + kRate / 2);
    EXPECT_TRUE(testaudio::findStart(named.stop(), sound, 100).has_value())
        << "the run was not heard on othersink";
}

} // namespace
} // namespace sonmira::media
