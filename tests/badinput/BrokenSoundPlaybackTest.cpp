// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Player.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/badinput/BrokenSounds.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace sonmira::badinput {
namespace {

using testaudio::MonitorRecorder;

// Everything the sink played until now, and a little more for what was still on its way.
std::vector<std::int16_t> recordingSoFar(MonitorRecorder& recorder,
                                         MonitorRecorder::Clock::time_point start) {
    const auto elapsed = std::chrono::duration<double>(MonitorRecorder::Clock::now() - start);
    recorder.waitFor(static_cast<std::size_t>((elapsed.count() + 0.3) * kRate));
    return recorder.stop();
}

// The recording without its silence. The test sounds hold no zero sample, so this is exactly
// what was played, in order, whatever silence a loaded machine let slip in between.
std::vector<std::int16_t> withoutSilence(const std::vector<std::int16_t>& recording) {
    std::vector<std::int16_t> sound;
    std::copy_if(recording.begin(), recording.end(), std::back_inserter(sound),
                 [](std::int16_t sample) { return sample != 0; });
    return sound;
}

std::vector<std::int16_t> oneAfterAnother(const std::vector<std::vector<std::int16_t>>& sounds) {
    std::vector<std::int16_t> all;
    for (const std::vector<std::int16_t>& sound : sounds)
        all.insert(all.end(), sound.begin(), sound.end());
    return all;
}

struct Playback {
    std::string error; // the message of the row's file, empty when it played
    std::vector<std::int16_t> heard;
};

class BrokenSoundPlayback : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        const char* rate = std::getenv("SONMIRA_SOUND_SERVER_RATE");
        if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr || rate == nullptr)
            GTEST_SKIP() << "needs the private sound server that ctest starts";
        ASSERT_EQ(std::atoi(rate), kRate) << "the test sounds must match the sink to stay exact";
        writeGoodSound(m_folder / "before.wav", m_before);
        writeGoodSound(m_folder / "after.wav", m_after);
    }

    // Plays the good sound before, then `path` (unless another user plays it), then the good
    // sound after, all on one player, and records what the sink played.
    Playback play(const std::string& path, bool playsRowFile) {
        Playback playback;
        const auto start = MonitorRecorder::Clock::now();
        MonitorRecorder recorder(kRate);
        {
            media::PortAudioPlayer player;
            player.PlayStimulus(m_folder / "before.wav");
            try {
                if (playsRowFile)
                    player.PlayStimulus(path);
            } catch (const media::PlayError& error) {
                playback.error = error.what();
            }
            player.PlayStimulus(m_folder / "after.wav");
        }
        playback.heard = withoutSilence(recordingSoFar(recorder, start));
        return playback;
    }

    testing::TempFolder m_folder;
    const std::vector<std::int16_t> m_before = goodSound(100);
    const std::vector<std::int16_t> m_after = goodSound(101);
};

// A stall of this shared 2-core machine can lose a few samples on their way to the sink; a
// fault of the player loses or adds them every time.
constexpr int kAttempts = 3;

// Between two good sounds on one player: the row's file either plays unchanged or gives its
// error without a sample reaching the output, and the player goes on as before.
TEST_P(BrokenSoundPlayback, PlaysItsOutcomeAndTheNextSoundPlays) {
    const SoundCase& row = GetParam();
    const std::string path = row.make(m_folder);
    std::string expectedError = row.reason.empty() ? "" : expectedMessage(row, path);
    if (row.unprivileged) {
        // Played by another process before this one opens its output: a fork of a process
        // with a running output stream stalls it.
        const auto child = testing::runUnprivileged({SONMIRA_PLAY_ONE, "play", path});
        if (!child)
            GTEST_SKIP() << "running as root without the right to become nobody (65534)";
        EXPECT_EQ(child->output, expectedError);
        expectedError.clear();
    }
    const std::vector<std::int16_t> expected = oneAfterAnother({m_before, row.plays, m_after});

    Playback playback;
    for (int attempt = 0; attempt < kAttempts && playback.heard != expected; ++attempt)
        playback = play(path, !row.unprivileged);
    if (row.refusedByOutput) {
        EXPECT_TRUE(playback.error.starts_with(expectedMessage(row, path)) &&
                    playback.error.size() > expectedMessage(row, path).size())
            << "the output's refusal does not name the file and a reason: " << playback.error;
    } else {
        EXPECT_EQ(playback.error, expectedError);
    }
    // Compared as a whole, not with EXPECT_EQ's sample-by-sample dump.
    EXPECT_TRUE(playback.heard == expected)
        << "heard " << playback.heard.size() << " samples that are not silence, expected "
        << "exactly the " << expected.size() << " of the sounds that play";
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenSoundPlayback, ::testing::ValuesIn(soundCases()),
                         [](const ::testing::TestParamInfo<SoundCase>& row) {
                             return row.param.name;
                         });

} // namespace
} // namespace sonmira::badinput
