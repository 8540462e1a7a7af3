// SPDX-License-Identifier: GPL-3.0-or-later
// bench-output-check: how long the output check takes that a run makes before every trial,
// in the break, and again right after its sounds, against a private PulseAudio server: with the
// program's stream open (every trial after the first sound) and with none open yet (START TEST
// before any sound, which opens a silent stream to learn its volume).
#include "bench/support/Statistics.h"
#include "media/backend/RoutedOutput.h"
#include "media/backend/RoutedPlayer.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace sonmira;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 48000;
constexpr int kTimes = 50;

void printTimes(const char* what, const std::function<void()>& call) {
    std::vector<double> ms;
    for (int i = 0; i < kTimes; ++i) {
        const Clock::time_point start = Clock::now();
        call();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%-44s median %6.2f ms   max %6.2f ms   (%d calls)\n", what, bench::median(ms),
                bench::quantile(ms, 1.0), kTimes);
}

} // namespace

int main() {
    const testing::TempFolder serverFolder;
    const testing::TempFolder folder;
    const testaudio::SoundServer server(serverFolder.path(), kRate,
                                        testaudio::SoundServer::Backend::PulseAudio, true);
    media::RoutedPlayer player;
    media::RoutedOutput output(player);
    const media::OutputSettings settings{"othersink", 100, 70.0};

    printTimes("checkBeforeRun, no stream open yet", [&] { output.checkBeforeRun(settings); });
    const std::string sound = folder / "sound.wav";
    testaudio::writeSound(sound, kRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                          testaudio::noise(kRate / 10, 1));
    player.PlayStimulus(sound);
    printTimes("changedSinceRun, the program's stream open", [&] {
        if (output.changedSinceRun())
            std::printf("unexpected change\n");
    });
    return 0;
}
