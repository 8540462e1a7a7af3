// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyBatch.h"

#include "LoggedRun.h"

#include "media/pause/SleepPause.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OnsetAgreement.h"
#include "tests/run/ScriptedWindow.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/TempFolder.h"
#include "tools/report/TimingLog.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace sonmira::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The subject answers this long after the pair has played out, in turn.
constexpr int kAnswersMs[] = {250, 410, 650, 330, 530, 290, 600, 470};
// The last stretch before a click is spun through: a sleep may overrun by a millisecond.
constexpr auto kSpinBeforeClick = std::chrono::milliseconds(3);

// A logged trial as the comparison takes it. The log has no column for the second sound's
// end: the response time from it gives it back.
testaudio::LoggedTrial loggedTrial(const report::LogRow& row) {
    using report::logColumn;
    // std::stod throws on an empty or non-numeric field, so one malformed log row ends the whole
    // batch.
    const auto number = [&](std::size_t column) { return std::stod(row.field(column)); };
    // The second sound's end is the response moment less the response time measured from that end.
    // For example, response 5200 ms and rt_offset 410 ms give an end at 4790 ms.
    const double response = number(logColumn("response_ms"));
    return {row.field(logColumn("first_sound")),
            row.field(logColumn("second_sound")),
            number(logColumn("first_onset_ms")),
            number(logColumn("second_onset_ms")),
            response - number(logColumn("rt_offset_ms")),
            row.gapFrames,
            response,
            row.late,
            static_cast<std::uint64_t>(row.underruns)};
}

} // namespace

// The widths match the data line that runAccuracyBatch prints, field for field. For example,
// "%4d/%-4d" fills the same 9 columns as "%-9s", so the two header rows sit over their figures.
void printAccuracyHeader() {
    std::printf("%-8s %-9s %6s %5s %7s  %8s %8s %-9s %9s %8s %-9s %-9s %4s %5s  %s\n", "cond",
                "player", "trials", "found", "flagged", "offset", "|onset|", "onsets", "|span|",
                "|RT|", "RTs", "gaps", "late", "under", "load");
    std::printf("%-8s %-9s %6s %5s %7s  %8s %8s %-9s %9s %8s %-9s %-9s %4s %5s  %s\n", "", "", "",
                "", "", "ms", "max ms", "<=1 ms", "max ms", "max ms", "<=2 ms", "exact", "", "runs",
                "(1 min)");
}

// Builds the run's files, queues one scripted answer per trial, records the monitor around the
// trial loop, then reads back the timing log and compares it with the recording.
void runAccuracyBatch(media::Player& player, const std::string& playerName,
                      const std::string& condition, const std::vector<std::string>& files,
                      const std::map<std::string, std::vector<std::int16_t>>& sounds, int rate,
                      std::int32_t isiMs, std::int32_t repeats, const std::string& load) {
    const testing::TempFolder folder;
    // Pairs are files.size() / 2, so an odd last file is left out.
    const setup::TestState test = loggedRun(files, files.size() / 2, isiMs, repeats, folder);

    media::SleepPause pause;
    // The private sink has no volume to check and nowhere else to go.
    testing::FakeOutput output;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    // One answer per trial, taken in turn and cycling through kAnswersMs: trial 9 waits
    // kAnswersMs[9 % 8], which is 410 ms.
    for (std::int32_t trial = 0; trial < test.NStimuli * repeats; ++trial) {
        const auto after = std::chrono::milliseconds(
            kAnswersMs[static_cast<std::size_t>(trial) % std::size(kAnswersMs)]);
        // `after` is copied into the lambda because it changes on each turn. `answer` is shared by
        // reference with the loop, which reads it.
        window.answersWhenWaiting.push_back([&, after] {
            // The loop waits for the answer once the pair has played out.
            const Clock::time_point click = Clock::now() + after;
            // The sleep wakes 3 ms early and the empty loop spins up to the exact moment, so a
            // late wakeup does not move the click.
            std::this_thread::sleep_until(click - kSpinBeforeClick);
            while (Clock::now() < click) {
            }
            // The moment is stored before Response is set, so whoever sees the answer also finds
            // its time.
            answer.ResponseMoment = Clock::now();
            answer.Response = 1;
        });
    }

    testaudio::MonitorRecorder recorder(rate);
    // The loop starts only once 100 ms of audio is recorded (4800 samples at 48000 Hz), so the
    // recording is already running when the first sound plays.
    recorder.waitFor(static_cast<std::size_t>(rate / 10));
    // The same start is handed to the loop and to the comparison, so logged times and recorded
    // samples share one zero.
    const run::RunStart start = run::RunStart::now();
    run::TrialLoop loop(test, player, pause, output, random, answer, window);
    loop.startedAt(start);
    loop.run();
    // Waits for half a second more than is already recorded (24000 samples at 48000 Hz), so the
    // last sound's tail reaches the monitor before recording stops.
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate / 2));
    const std::vector<std::int16_t> recording = recorder.stop();

    std::vector<testaudio::LoggedTrial> trials;
    int late = 0;
    std::uint64_t underruns = 0;
    // .value() throws if the file read back is not a timing log.
    const report::TimingLog log = report::readTimingLogIfLog(test.LogFileName).value();
    for (const report::LogRow& row : log.rows) {
        trials.push_back(loggedTrial(row));
        late += trials.back().late;
        underruns += trials.back().underruns;
    }
    const testaudio::Agreement agreement =
        testaudio::compareWithRecording(trials, sounds, recording, recorder, start.moment, rate);
    // The trials behind the "within" figures. For example, found 24 and flagged 2 print as "n/22".
    const int kept = agreement.found - agreement.flagged;
    std::printf("%-8s %-9s %6d %5d %7d  %8.3f %8.3f %4d/%-4d %9.6f %8.3f %4d/%-4d %4d/%-4d %4d "
                "%5llu  %s\n",
                condition.c_str(), playerName.c_str(), agreement.trials, agreement.found,
                agreement.flagged, agreement.offsetMs, agreement.largestOnsetErrorMs,
                agreement.onsetsWithin1Ms, kept, agreement.largestSpanErrorMs,
                agreement.largestRtErrorMs, agreement.rtsWithin2Ms, kept, agreement.gapsExact, kept,
                late, static_cast<unsigned long long>(underruns), load.c_str());
}

} // namespace sonmira::bench
