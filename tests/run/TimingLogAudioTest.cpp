// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pause/SleepPause.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/server/ServerOutputControl.h"
#include "run/TimingLogFormat.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/TestSounds.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/TempFolder.h"
#include "tools/report/TimingLog.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::run {
namespace {

using Samples = std::vector<std::int16_t>;
using report::logColumn;

// The log's onset in `column`, in ms from the run's start.
double onsetMs(const report::LogRow& row, std::size_t column) {
    return std::stod(row.field(column));
}

// A whole run through the real player into the private sound server, with the timing log:
// what the log says of each trial must be what the sink's monitor recorded. The gap to the
// frame, the distance between the two onsets to the rounding of the log's two decimals, and
// every onset against the recording's clock by one offset for the whole run (the output's
// latency as the monitor sees it), within 1 ms.
class TimingLogAudio : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("SONMIRA_SOUND_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private sound server: run through ctest";
        m_rate = std::atoi(std::getenv("SONMIRA_SOUND_SERVER_RATE"));
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            const std::string name = m_folder / ("tone" + std::to_string(seed) + ".wav");
            // Lengths that differ, so a distance between onsets tells which lengths it holds.
            m_sounds[name] =
                testaudio::noise(static_cast<std::size_t>(m_rate / 5) + 480 * seed, seed);
            testaudio::writeSound(name, m_rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  m_sounds[name]);
        }
    }

    // Runs 2 pairs x 2 repetitions; returns what disagreed, or "" when every trial heard whole
    // agreed with its row.
    std::string runAndCompare(int attempt) {
        setup::TestState test;
        test.NStimuli = 2;
        test.Pairs = {{0, m_folder / "tone1.wav", m_folder / "tone2.wav"},
                      {1, m_folder / "tone3.wav", m_folder / "tone4.wav"}};
        test.Isi = 70;
        test.Repeats = 2;
        test.ResultsFileName = m_folder / ("out" + std::to_string(attempt) + ".dat");
        test.LogFileName = m_folder / ("timing" + std::to_string(attempt) + ".tsv");
        test.ParamFileName = m_folder / "tone1.wav"; // any readable file: only its digest is kept
        media::PortAudioPlayer player;
        media::SleepPause pause;
        media::server::ServerOutputControl output;
        RandomSource random;
        AnswerState answer;
        ScriptedWindow window(answer);
        for (int i = 0; i < 4; ++i)
            window.answersWhenWaiting.push_back([&answer] {
                answer.Response = 1;
                answer.ResponseMoment = std::chrono::steady_clock::now();
            });

        testaudio::MonitorRecorder recorder(m_rate);
        recorder.waitFor(static_cast<std::size_t>(m_rate / 10));
        const RunStart start = RunStart::now();
        TrialLoop loop(test, player, pause, output, random, answer, window);
        loop.startedAt(start);
        loop.run();
        recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(m_rate / 2));
        const Samples recording = recorder.stop();

        // Read as sonmira-report reads it: a row it could not take is a failure too.
        const std::optional<report::TimingLog> log = report::readTimingLogIfLog(test.LogFileName);
        if (!log)
            return "\"" + test.LogFileName + "\" is not a timing log";
        if (!log->problems.empty())
            return "line " + std::to_string(log->problems.front().line) +
                   " of the log: " + log->problems.front().message;
        if (log->rows.size() != 4)
            return std::to_string(log->rows.size()) + " rows instead of 4";
        std::vector<double> offsets;
        std::size_t from = 0;
        for (const report::LogRow& row : log->rows) {
            const std::string trial = "trial " + std::to_string(row.num);
            const Samples& first = m_sounds.at(row.field(logColumn("first_sound")));
            const Samples& second = m_sounds.at(row.field(logColumn("second_sound")));
            const auto firstAt = testaudio::findExact(recording, first, from);
            const auto secondAt =
                firstAt ? testaudio::findExact(recording, second, *firstAt + first.size())
                        : std::nullopt;
            // A trial the server broke with silence of its own says nothing of the log; nor
            // does a later trial's copy of the second sound, found where this one's broke.
            const auto gapBound = static_cast<std::size_t>(m_rate / 2);
            if (!secondAt || *secondAt - *firstAt - first.size() > gapBound || row.late ||
                row.underruns != 0)
                continue;
            from = *secondAt + second.size();
            const auto recordedGap = static_cast<std::int64_t>(*secondAt - *firstAt - first.size());
            if (row.gapFrames != recordedGap)
                return trial + ": gap_frames " + std::to_string(row.gapFrames) + ", recorded " +
                       std::to_string(recordedGap);
            const double loggedDistance = onsetMs(row, logColumn("second_onset_ms")) -
                                          onsetMs(row, logColumn("first_onset_ms"));
            const double recordedDistance =
                static_cast<double>(*secondAt - *firstAt) * 1000.0 / m_rate;
            if (std::abs(loggedDistance - recordedDistance) > 0.0101)
                return trial + ": the onsets " + std::to_string(loggedDistance) +
                       " ms apart, recorded " + std::to_string(recordedDistance);
            const double recordedOnset =
                std::chrono::duration<double, std::milli>(recorder.timeOf(*firstAt) - start.moment)
                    .count();
            offsets.push_back(onsetMs(row, logColumn("first_onset_ms")) - recordedOnset);
        }
        if (offsets.size() < 2)
            return "fewer than two trials were heard whole";
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        if (*high - *low > 1.0) {
            std::string each;
            for (const double offset : offsets)
                each += " " + std::to_string(offset);
            return "logged onsets against the recording vary by " + std::to_string(*high - *low) +
                   " ms over the run (logged - recorded, ms:" + each + ")";
        }
        return "";
    }

    int m_rate = 0;
    testing::TempFolder m_folder;
    std::map<std::string, Samples> m_sounds;
};

TEST_F(TimingLogAudio, OnsetsAndGapsOfTheLogAgreeWithTheRecording) {
    // A machine loaded by other builds may drop the output for a moment: up to 3 runs.
    std::string failure;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((failure = runAndCompare(attempt)).empty())
            return;
    ADD_FAILURE() << failure;
}

} // namespace
} // namespace sonmira::run
