// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunCpu.h"

#include "LoggedRun.h"

#include "media/backend/RoutedOutput.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pause/SleepPause.h"
#include "run/TrialLoop.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/TempFolder.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace sonmira::bench {

namespace {

using Clock = std::chrono::steady_clock;

// 20 sounds make 10 pairs, and two repeats make 20 trials.
constexpr auto kPairs = static_cast<std::int32_t>(kRunCpuSounds / 2);
constexpr std::int32_t kRepeats = 2;

// User plus system time of the whole process, covering the player's and the loop's threads alike.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first three fields. When the file cannot be read, each field stays empty and the result is
// two spaces.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

void printRunCpu(const std::vector<std::string>& files, std::int32_t isiMs, std::uint32_t answerMs,
                 const std::string& condition) {
    const testing::TempFolder folder;
    const setup::TestState test =
        loggedRun(files, static_cast<std::size_t>(kPairs), isiMs, kRepeats, folder);

    media::RoutedPlayer player;
    media::SleepPause pause;
    media::RoutedOutput output(player);
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    for (std::int32_t trial = 0; trial < kPairs * kRepeats; ++trial)
        window.answersWhenWaiting.push_back([&answer, answerMs] {
            // The window waits for the click blocked in its event loop: a sleep stands for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(answerMs));
            answer.ResponseMoment = Clock::now();
            answer.Response = 1;
        });

    // The first sound opens the stream, as Play Example does before a run.
    player.PlayStimulus(files.front());
    // The CPU and wall clocks start together and include building the loop.
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();
    run::TrialLoop loop(test, player, pause, output, random, answer, window);
    loop.run();
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // The share is CPU over wall time. For example, 0.60 s of CPU in 30.0 s prints as 2.0 % of a
    // core.
    std::printf("%-7s run CPU over %d trials through the trial loop (program's player, output "
                "checks, timing log, answer %u ms, 1 s break): %.2f s of %.1f s, %.1f %% of a "
                "core  load %s\n",
                condition.c_str(), kPairs * kRepeats, answerMs, cpu, wall, 100.0 * cpu / wall,
                loadAverage().c_str());
}

} // namespace sonmira::bench
