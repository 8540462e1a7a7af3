#include "media/system/PortAudioPlayer.h"
#include "media/system/SpinPause.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/TempFolder.h"
#include "tests/audio/TestSounds.h"
#include "tests/run/ScriptedWindow.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace sonmira::run {
namespace {

using Samples = std::vector<std::int16_t>;

// A whole run through the real player into the private sound server: what the subject heard,
// recorded at the sink's monitor, must match what the results file says was played.
TEST(TrialLoopAudio, EachTrialsSoundsAreHeardInTheOrderItsRecordGives) {
    if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private sound server: run through ctest";
    const int rate = std::atoi(std::getenv("SONMIRA_SOUND_SERVER_RATE"));

    testaudio::TempFolder folder;
    std::map<std::string, Samples> sounds;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const std::string name = folder / ("tone" + std::to_string(seed) + ".wav");
        sounds[name] = testaudio::noise(static_cast<std::size_t>(rate / 5), seed);
        testaudio::writeSound(name, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, sounds[name]);
    }
    setup::TestState test;
    test.NStimuli = 2;
    test.Pairs = {{0, folder / "tone1.wav", folder / "tone2.wav"},
                  {1, folder / "tone3.wav", folder / "tone4.wav"}};
    test.Isi = 50;
    test.Repeats = 2;
    test.ResultsFileName = folder / "out.dat";

    media::PortAudioPlayer player;
    media::SpinPause pause;
    RandomSource random;
    AnswerState answer;
    ScriptedWindow window(answer);
    for (int i = 0; i < 4; ++i)
        window.answersWhenWaiting.push_back([&answer] { answer.Response = 1; });
    std::vector<Plist> trials;

    testaudio::MonitorRecorder recorder(rate);
    recorder.waitFor(static_cast<std::size_t>(rate / 10));
    TrialLoop(test, player, pause, random, answer, window, trials).run();
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate / 2));
    const Samples recording = recorder.stop();

    std::ifstream results(test.ResultsFileName, std::ios::binary);
    std::size_t heardUpTo = 0;
    int trialsChecked = 0;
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
        const std::string& first = order == "0" ? stim1 : stim2;
        const std::string& second = order == "0" ? stim2 : stim1;

        const auto firstAt = testaudio::findExact(recording, sounds[first], heardUpTo);
        ASSERT_TRUE(firstAt) << "trial " << num << ": " << first << " not heard whole";
        const auto secondAt = testaudio::findExact(recording, sounds[second], *firstAt);
        ASSERT_TRUE(secondAt) << "trial " << num << ": " << second << " not heard after " << first;
        EXPECT_GT(*secondAt, *firstAt) << "trial " << num;
        heardUpTo = *secondAt + sounds[second].size();
        ++trialsChecked;
    }
    EXPECT_EQ(trialsChecked, 4);
}

} // namespace
} // namespace sonmira::run
