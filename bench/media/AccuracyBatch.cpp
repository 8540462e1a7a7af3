// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccuracyBatch.h"

#include "media/OutputControl.h"
#include "media/pause/SpinPause.h"
#include "run/TrialLoop.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OnsetAgreement.h"
#include "tests/audio/TempFolder.h"
#include "tests/run/ScriptedWindow.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace sonmira::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The subject answers this long after the second sound's onset, in turn.
constexpr int kAnswersMs[] = {250, 410, 650, 330, 530, 290, 600, 470};
// The last stretch before a click is spun through: a sleep may overrun by a millisecond.
constexpr auto kSpinBeforeClick = std::chrono::milliseconds(3);

// Forwards to the real player and keeps what each pair call said, as the log would.
class TimingKeeper : public media::Player {
public:
    explicit TimingKeeper(media::Player& player) : m_player(player) {}

    struct Pair {
        std::string first;
        std::string second;
        media::PairTiming timing;
    };

    void PlayStimulus(const std::string& name) override { m_player.PlayStimulus(name); }
    media::PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                               const std::string& second) override {
        m_pairs.push_back({first, second, m_player.playPair(first, isiMs, second)});
        return m_pairs.back().timing;
    }

    const std::vector<Pair>& pairs() const { return m_pairs; }

private:
    media::Player& m_player;
    std::vector<Pair> m_pairs;
};

// The private sink has no volume to check and nowhere else to go.
class AnyOutput : public media::OutputControl {
public:
    void choose(const media::OutputSettings&) override {}
    void checkBeforeRun(const media::OutputSettings&) override {}
    std::optional<std::string> changedSinceRun() override { return std::nullopt; }
};

double msSince(Clock::time_point origin, Clock::time_point moment) {
    return std::chrono::duration<double, std::milli>(moment - origin).count();
}

} // namespace

void printAccuracyHeader() {
    std::printf("%-8s %6s %5s %7s  %8s %8s %-9s %9s %8s %-9s %-9s %4s %5s  %s\n", "cond", "trials",
                "found", "flagged", "offset", "|onset|", "onsets", "|span|", "|RT|", "RTs", "gaps",
                "late", "under", "load");
    std::printf("%-8s %6s %5s %7s  %8s %8s %-9s %9s %8s %-9s %-9s %4s %5s  %s\n", "", "", "", "",
                "ms", "max ms", "<=1 ms", "max ms", "max ms", "<=2 ms", "exact", "", "runs",
                "(1 min)");
}

void runAccuracyBatch(const media::PortAudioPlayer::Options& options, const std::string& condition,
                      const std::vector<std::string>& files,
                      const std::map<std::string, std::vector<std::int16_t>>& sounds, int rate,
                      std::int32_t isiMs, std::int32_t repeats, const std::string& load) {
    const testaudio::TempFolder folder;
    setup::TestState test;
    for (std::size_t i = 0; i + 1 < files.size(); i += 2)
        test.Pairs.push_back({static_cast<std::int32_t>(i / 2), files[i], files[i + 1]});
    test.NStimuli = static_cast<std::int32_t>(test.Pairs.size());
    test.Isi = isiMs;
    test.Repeats = repeats;
    test.ResultsFileName = folder / "answers.dat";

    media::PortAudioPlayer player(options);
    TimingKeeper keeper(player);
    media::SpinPause pause;
    AnyOutput output;
    run::RandomSource random;
    run::AnswerState answer;
    run::ScriptedWindow window(answer);
    std::vector<Clock::time_point> clicks;
    for (std::int32_t trial = 0; trial < test.NStimuli * repeats; ++trial) {
        const auto after = std::chrono::milliseconds(
            kAnswersMs[static_cast<std::size_t>(trial) % std::size(kAnswersMs)]);
        window.answersWhenWaiting.push_back([&, after] {
            const Clock::time_point click = keeper.pairs().back().timing.secondOnset + after;
            std::this_thread::sleep_until(click - kSpinBeforeClick);
            while (Clock::now() < click) {
            }
            clicks.push_back(Clock::now());
            answer.Response = 1;
        });
    }

    testaudio::MonitorRecorder recorder(rate);
    recorder.waitFor(static_cast<std::size_t>(rate / 10));
    const Clock::time_point origin = Clock::now();
    run::TrialLoop(test, keeper, pause, output, random, answer, window).run();
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate / 2));
    const std::vector<std::int16_t> recording = recorder.stop();

    std::vector<testaudio::LoggedTrial> trials;
    int late = 0;
    std::uint64_t underruns = 0;
    for (std::size_t i = 0; i < keeper.pairs().size(); ++i) {
        const TimingKeeper::Pair& pair = keeper.pairs()[i];
        trials.push_back({pair.first, pair.second, msSince(origin, pair.timing.firstOnset),
                          msSince(origin, pair.timing.secondOnset),
                          msSince(origin, pair.timing.secondEnd), pair.timing.gapFrames,
                          msSince(origin, clicks.at(i)), pair.timing.late, pair.timing.underruns});
        late += pair.timing.late;
        underruns += pair.timing.underruns;
    }
    const testaudio::Agreement agreement =
        testaudio::compareWithRecording(trials, sounds, recording, recorder, origin, rate);
    const int kept = agreement.found - agreement.flagged;
    std::printf("%-8s %6d %5d %7d  %8.3f %8.3f %4d/%-4d %9.6f %8.3f %4d/%-4d %4d/%-4d %4d %5llu  "
                "%s\n",
                condition.c_str(), agreement.trials, agreement.found, agreement.flagged,
                agreement.offsetMs, agreement.largestOnsetErrorMs, agreement.onsetsWithin1Ms, kept,
                agreement.largestSpanErrorMs, agreement.largestRtErrorMs, agreement.rtsWithin2Ms,
                kept, agreement.gapsExact, kept, late, static_cast<unsigned long long>(underruns),
                load.c_str());
}

} // namespace sonmira::bench
