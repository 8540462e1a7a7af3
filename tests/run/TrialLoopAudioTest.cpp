// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SleepPause.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/server/ServerOutputControl.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/TestSounds.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace sonmira::run {
namespace {

using Samples = std::vector<std::int16_t>;

// The sounds of one trial in the order they were played, as its record gives.
struct Heard {
    std::string num, first, second;
};

std::vector<Heard> trialsOf(const std::string& resultsFile) {
    std::vector<Heard> trials;
    std::ifstream results(resultsFile, std::ios::binary);
    for (std::string line; std::getline(results, line);) {
        if (line.starts_with(";"))
            continue;
        std::istringstream fields(line);
        std::string num, pair, order, stim1, stim2;
        std::getline(fields, num, '\t');
        std::getline(fields, pair, '\t');
        std::getline(fields, order, '\t');
        std::getline(fields, stim1, '\t');
        std::getline(fields, stim2, '\t');
        trials.push_back(order == "0" ? Heard{num, stim1, stim2} : Heard{num, stim2, stim1});
    }
    return trials;
}

// The program's own player, pause and output control, on the default output: what matters
// here is that the output check passes on a fresh server.
struct ProgramSound {
    media::PortAudioPlayer player;
    media::SleepPause pause;
    media::server::ServerOutputControl output;
};

// A whole run through the real player into the private sound server: what the subject heard,
// recorded at the sink's monitor, must match what the results file says was played. Sounds
// are found by their first 10 ms, so that an underrun of a loaded machine later in a sound
// (bit-exact playback is the player tests' concern) cannot hide the order.
class TrialLoopAudio : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private sound server: run through ctest";
        m_rate = std::atoi(std::getenv("SONMIRA_SOUND_SERVER_RATE"));
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            const std::string name = m_folder / ("tone" + std::to_string(seed) + ".wav");
            m_sounds[name] = testaudio::noise(static_cast<std::size_t>(m_rate / 5), seed);
            testaudio::writeSound(name, m_rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  m_sounds[name]);
        }
    }

    // Runs 2 pairs x 2 repetitions and returns what went wrong, or "" when every trial's
    // sounds were heard in its recorded order.
    std::string runAndListen(int attempt) {
        setup::TestState test;
        test.NStimuli = 2;
        test.Pairs = {{0, m_folder / "tone1.wav", m_folder / "tone2.wav"},
                      {1, m_folder / "tone3.wav", m_folder / "tone4.wav"}};
        test.Isi = 50;
        test.Repeats = 2;
        test.ResultsFileName = m_folder / ("out" + std::to_string(attempt) + ".dat");

        ProgramSound sound;
        RandomSource random;
        AnswerState answer;
        ScriptedWindow window(answer);
        for (int i = 0; i < 4; ++i)
            window.answersWhenWaiting.push_back([&answer] { answer.Response = 1; });

        testaudio::MonitorRecorder recorder(m_rate);
        recorder.waitFor(static_cast<std::size_t>(m_rate / 10));
        TrialLoop(test, sound.player, sound.pause, sound.output, random, answer, window).run();
        recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(m_rate / 2));
        const Samples recording = recorder.stop();

        const auto prefix = static_cast<std::size_t>(m_rate / 100);
        const std::vector<Heard> heard = trialsOf(test.ResultsFileName);
        if (heard.size() != 4)
            return std::to_string(heard.size()) + " records instead of 4";
        std::size_t from = 0;
        for (const Heard& trial : heard) {
            const auto firstAt =
                testaudio::findStart(recording, m_sounds[trial.first], prefix, from);
            if (!firstAt)
                return "trial " + trial.num + ": " + trial.first + " not heard";
            const auto secondAt =
                testaudio::findStart(recording, m_sounds[trial.second], prefix, *firstAt + prefix);
            if (!secondAt)
                return "trial " + trial.num + ": " + trial.second + " not heard after " +
                       trial.first;
            from = *secondAt + prefix;
        }
        return "";
    }

    std::string runWithSlowAnswers(int attempt);

    int m_rate = 0;
    testing::TempFolder m_folder;
    std::map<std::string, Samples> m_sounds;
};

// The path the program takes: answers that come 0.5 to 2 s after the second sound, as a
// subject's do, then the pair once more as Play Example plays it. No sound may be late and
// every gap heard whole must be the Isi to the sample. Returns what went wrong, or "".
std::string TrialLoopAudio::runWithSlowAnswers(int attempt) {
    setup::TestState test;
    test.NStimuli = 3;
    test.Pairs = {{0, m_folder / "tone1.wav", m_folder / "tone2.wav"},
                  {1, m_folder / "tone3.wav", m_folder / "tone4.wav"},
                  {2, m_folder / "tone2.wav", m_folder / "tone3.wav"}};
    test.Isi = 150;
    test.Repeats = 1;
    test.ResultsFileName = m_folder / ("slow" + std::to_string(attempt) + ".dat");

    ProgramSound sound;
    RandomSource random;
    AnswerState answer;
    ScriptedWindow window(answer);
    for (const int ms : {500, 2000, 1200})
        window.answersWhenWaiting.push_back([&answer, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            answer.Response = 0;
        });

    testaudio::MonitorRecorder recorder(m_rate);
    recorder.waitFor(static_cast<std::size_t>(m_rate / 10));
    TrialLoop(test, sound.player, sound.pause, sound.output, random, answer, window).run();
    // Play Example's one call, as the setup window makes it.
    sound.player.playPair(test.Pairs[0].Stim1, media::pauseForIsi(test.Isi), test.Pairs[0].Stim2);
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(m_rate / 2));
    const Samples recording = recorder.stop();

    const media::PortAudioPlayer::Counters counters = sound.player.counters();
    EXPECT_EQ(counters.paused, 4u);
    EXPECT_EQ(counters.sounds, 8u);
    // A machine loaded by others can hold the program up past the margin before a first
    // sound, or make the server run out of samples in a gap: neither is the placement's fault.
    if (counters.late > 0 || counters.gapsStretched > 0)
        return std::to_string(counters.late) + " sounds late, " +
               std::to_string(counters.gapsStretched) + " gaps lengthened by an underrun";
    std::vector<Heard> heard = trialsOf(test.ResultsFileName);
    if (heard.size() != 3)
        return std::to_string(heard.size()) + " records instead of 3";
    heard.push_back({"example", test.Pairs[0].Stim1, test.Pairs[0].Stim2});
    const auto isi = static_cast<std::size_t>(m_rate * 150 / 1000);
    std::size_t from = 0;
    int whole = 0;
    for (const Heard& pair : heard) {
        const Samples& first = m_sounds[pair.first];
        const Samples& second = m_sounds[pair.second];
        // A pair the server broke with silence of its own says nothing about the player.
        const auto firstAt = testaudio::findExact(recording, first, from);
        const auto secondAt = firstAt
                                  ? testaudio::findExact(recording, second, *firstAt + first.size())
                                  : std::nullopt;
        if (!secondAt)
            continue;
        ++whole;
        if (const std::size_t gap = *secondAt - (*firstAt + first.size()); gap != isi)
            return "pair " + pair.num + ": a gap of " + std::to_string(gap) + " samples, not " +
                   std::to_string(isi);
        from = *secondAt + second.size();
    }
    return whole > 0 ? "" : "no pair was heard whole";
}

TEST_F(TrialLoopAudio, PairsOfARunWithSlowAnswersAndPlayExampleKeepTheirGap) {
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((failure = runWithSlowAnswers(attempt)).empty())
            return;
    ADD_FAILURE() << failure;
}

TEST_F(TrialLoopAudio, EachTrialsSoundsAreHeardInTheOrderItsRecordGives) {
    // A machine loaded by other builds may drop the output for a moment: up to 3 runs.
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((failure = runAndListen(attempt)).empty())
            return;
    ADD_FAILURE() << failure;
}

} // namespace
} // namespace sonmira::run
