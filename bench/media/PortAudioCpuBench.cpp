// SPDX-License-Identifier: GPL-3.0-or-later
// bench-portaudio-cpu: the program's share of a core on the PortAudio route over 20 trials as
// the trial loop runs them (a pair, a 500 ms answer wait, the one-second break), against a
// private PulseAudio server reached through ALSA's pulse plugin; and where the wait for a
// pair's end returns against the moment its last frame is tied to.
#include "media/pause/SleepPause.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace sonmira;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 48000;
constexpr int kTrials = 20;

double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

} // namespace

int main() {
    const sonmira::testing::TempFolder serverFolder;
    const sonmira::testing::TempFolder folder;
    const testaudio::SoundServer server(serverFolder.path(), kRate,
                                        testaudio::SoundServer::Backend::PulseAudio, false);
    const std::string first = folder / "first.wav";
    const std::string second = folder / "second.wav";
    testaudio::writeSound(first, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                          testaudio::noise(kRate / 2, 1));
    testaudio::writeSound(second, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                          testaudio::noise(kRate / 2, 2));
    media::PortAudioPlayer player;
    media::SleepPause pause;
    player.playPair(first, 333, second);

    rusage before{};
    rusage after{};
    std::vector<double> returnMs;
    getrusage(RUSAGE_SELF, &before);
    const Clock::time_point start = Clock::now();
    for (int trial = 0; trial < kTrials; ++trial) {
        const media::PairTiming timing = player.playPair(first, 333, second);
        // The call returns as the last frame leaves the renderer, a latency before it is heard.
        const Clock::time_point returned = Clock::now();
        returnMs.push_back(
            std::chrono::duration<double, std::milli>(timing.secondEnd - returned).count());
        pause.Delay(500);
        pause.Delay(1000);
    }
    getrusage(RUSAGE_SELF, &after);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) +
                       seconds(after.ru_stime) - seconds(before.ru_stime);
    std::sort(returnMs.begin(), returnMs.end());
    std::printf("portaudio CPU over %d trials (pair, 500 ms answer, 1 s break): %.2f s of %.1f s, "
                "%.1f %% of a core\n",
                kTrials, cpu, wall, 100.0 * cpu / wall);
    std::printf("pair call returned before its last frame is heard: median %.1f ms, range %.1f "
                "to %.1f ms\n",
                returnMs[returnMs.size() / 2], returnMs.front(), returnMs.back());
}
