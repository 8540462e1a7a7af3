// bench-timing: the pause between the two sounds of a pair and the onset latency, as heard.
//
// Starts a private sound server for each rate, plays pairs through the player and SpinPause
// exactly as the trial loop does (first sound, Delay(Isi), second sound, then the answer),
// records the null sink's monitor, finds every sound in the recording sample for sample and
// prints the figures, for the sample-clock player and for the plain open-play-close player.
//
//   bench-timing [TRIALS [REFERENCE_TRIALS]]     (default 100 and 40)

#include "OpenPlayClosePlayer.h"

#include "media/system/PortAudioPlayer.h"
#include "media/system/SpinPause.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TempFolder.h"
#include "tests/audio/TestSounds.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sonmira;
using Clock = std::chrono::steady_clock;

constexpr double kSoundSeconds = 0.06;
// Stands for the answer wait and feedback between trials (kept short to bound the run; the
// player chains sounds across pauses up to a minute anyway).
constexpr std::uint32_t kAnswerMs = 70;
constexpr std::uint32_t kIsis[] = {100, 250, 500};
// Always the same folder: a run cut short leaves its server behind, and the next run's start
// replaces it.
constexpr const char* kServerFolder = "/tmp/sonmira-bench-timing-server";

struct Stimulus {
    std::string path;
    std::vector<std::int16_t> samples;
};

struct Played {
    const Stimulus* stimulus;
    Clock::time_point call;
    Clock::time_point returned;
};

struct Figures {
    std::vector<double> gapErrors;      // samples: measured gap - Isi
    std::vector<double> ownErrors;      // samples: measured gap - the pause the caller took
    std::vector<double> onsetLatencies; // ms, sounds after the first
    double firstOnset = NAN;            // ms, the first sound, which opens the output
    int sounds = 0;
    int identical = 0;
    int missing = 0;
};

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double deviation(const std::vector<double>& values) {
    const double average = mean(values);
    double sum = 0;
    for (const double value : values)
        sum += (value - average) * (value - average);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// Finds the played sounds in order and measures each pair.
Figures analyse(const std::vector<std::int16_t>& recording,
                const testaudio::MonitorRecorder& recorder, const std::vector<Played>& played,
                int rate, std::uint32_t isi) {
    Figures figures;
    std::size_t from = 0;
    // One past the last sample of the sound before, or kNoSound when it was not found.
    constexpr std::size_t kNoSound = SIZE_MAX;
    std::size_t previousEnd = kNoSound;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const auto& samples = played[i].stimulus->samples;
        ++figures.sounds;
        std::optional<std::size_t> at = testaudio::findExact(recording, samples, from);
        if (at)
            ++figures.identical;
        else
            at = testaudio::findStart(recording, samples, 256, from);
        if (!at) {
            ++figures.missing;
            previousEnd = kNoSound;
            continue;
        }
        const double latency =
            std::chrono::duration<double, std::milli>(recorder.timeOf(*at) - played[i].call)
                .count();
        if (i == 0)
            figures.firstOnset = latency;
        else
            figures.onsetLatencies.push_back(latency);
        if (i % 2 == 1 && previousEnd != kNoSound) {
            const double gap = static_cast<double>(*at) - static_cast<double>(previousEnd);
            figures.gapErrors.push_back(gap - isi * rate / 1000.0);
            const double taken =
                std::chrono::duration<double>(played[i].call - played[i - 1].returned).count();
            figures.ownErrors.push_back(gap - std::round(taken * rate));
        }
        from = *at + samples.size();
        previousEnd = from;
    }
    return figures;
}

struct Counts {
    std::uint64_t late = 0;
    std::uint64_t resynchronised = 0;
    std::uint64_t underruns = 0;
    bool counted = true;
};

template <typename MakePlayer, typename CountsOf>
Figures runBatch(MakePlayer makePlayer, CountsOf countsOf, const std::vector<Stimulus>& stimuli,
                 int rate, std::uint32_t isi, int trials, Counts& counts) {
    media::SpinPause pause;
    std::vector<Played> played;
    testaudio::MonitorRecorder recorder(rate);
    recorder.waitFor(static_cast<std::size_t>(rate / 10));
    {
        auto player = makePlayer();
        for (int trial = 0; trial < trials; ++trial) {
            const Stimulus& first = stimuli[2 * static_cast<std::size_t>(trial)];
            const Stimulus& second = stimuli[2 * static_cast<std::size_t>(trial) + 1];
            played.push_back({&first, Clock::now(), {}});
            player->PlayStimulus(first.path);
            played.back().returned = Clock::now();
            pause.Delay(isi);
            played.push_back({&second, Clock::now(), {}});
            player->PlayStimulus(second.path);
            played.back().returned = Clock::now();
            pause.Delay(kAnswerMs);
        }
        counts = countsOf(*player);
    }
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate / 2));
    const std::vector<std::int16_t> recording = recorder.stop();
    return analyse(recording, recorder, played, rate, isi);
}

std::vector<double> magnitudes(const std::vector<double>& errors) {
    std::vector<double> result;
    for (const double error : errors)
        result.push_back(std::fabs(error));
    return result;
}

double largestError(const Figures& figures) {
    return quantile(magnitudes(figures.gapErrors), 1.0);
}

void print(const char* player, std::uint32_t isi, int trials, const Figures& figures,
           const Counts& counts, int rate) {
    const std::vector<double> gap = magnitudes(figures.gapErrors);
    const std::vector<double> own = magnitudes(figures.ownErrors);
    const double toMs = 1000.0 / rate;
    std::printf("%-12s %4u %6d  %5.0f %5.0f %5.0f  %6.3f %6.3f %6.3f  %5.0f %5.0f  %6.2f %5.2f"
                "  %6.1f  %4d/%-4d",
                player, isi, trials, quantile(gap, 0.5), quantile(gap, 0.99), quantile(gap, 1.0),
                quantile(gap, 0.5) * toMs, quantile(gap, 0.99) * toMs, quantile(gap, 1.0) * toMs,
                quantile(own, 0.99), quantile(own, 1.0), mean(figures.onsetLatencies),
                deviation(figures.onsetLatencies), figures.firstOnset, figures.identical,
                figures.sounds);
    if (counts.counted)
        std::printf(" %4llu %6llu", static_cast<unsigned long long>(counts.late),
                    static_cast<unsigned long long>(counts.resynchronised));
    else
        std::printf("    -      -");
    std::printf(" %9llu", static_cast<unsigned long long>(counts.underruns));
    if (figures.missing > 0)
        std::printf("  (%d sounds not found)", figures.missing);
    std::printf("\n");
}

void benchRate(int rate, int trials, int referenceTrials) {
    const testaudio::TempFolder soundFolder;
    const testaudio::SoundServer server(kServerFolder, rate);

    std::vector<Stimulus> stimuli;
    for (int i = 0; i < 2 * std::max(trials, referenceTrials); ++i) {
        Stimulus stimulus;
        stimulus.path = soundFolder / ("noise" + std::to_string(i) + ".wav");
        stimulus.samples =
            testaudio::noise(static_cast<std::size_t>(std::lround(kSoundSeconds * rate)),
                             static_cast<std::uint32_t>(i + 1));
        testaudio::writeSound(stimulus.path, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                              stimulus.samples);
        stimuli.push_back(std::move(stimulus));
    }

    std::printf("\n== %d Hz\n", rate);
    std::printf("%-12s %4s %6s  %-17s  %-20s  %-11s  %-12s  %6s  %-9s\n", "", "Isi", "",
                "|gap-Isi| samples", "|gap-Isi| ms", "|gap-pause|", "onset ms", "first",
                "identical");
    std::printf(
        "%-12s %4s %6s  %5s %5s %5s  %6s %6s %6s  %5s %5s  %6s %5s  %6s  %-9s %4s %6s %9s\n",
        "player", "ms", "trials", "med", "p99", "max", "med", "p99", "max", "p99", "max", "mean",
        "SD", "onset", "sounds", "late", "resync", "underruns");
    std::vector<double> ratios;
    for (const std::uint32_t isi : kIsis) {
        Counts counts;
        const Figures sampleClock =
            runBatch([] { return std::make_unique<media::PortAudioPlayer>(); },
                     [](const media::PortAudioPlayer& player) {
                         const auto c = player.counters();
                         return Counts{c.late, c.resynchronised, c.underruns, true};
                     },
                     stimuli, rate, isi, trials, counts);
        print("sample-clock", isi, trials, sampleClock, counts, rate);
        const Figures reference =
            runBatch([] { return std::make_unique<bench::OpenPlayClosePlayer>(); },
                     [](const bench::OpenPlayClosePlayer& player) {
                         return Counts{0, 0, player.underruns(), false};
                     },
                     stimuli, rate, isi, referenceTrials, counts);
        print("open-close", isi, referenceTrials, reference, counts, rate);
        ratios.push_back(largestError(reference) / std::max(largestError(sampleClock), 0.5));
    }
    std::printf("max |gap error|, open-close / sample-clock (a 0 counted as half a sample):");
    for (std::size_t i = 0; i < ratios.size(); ++i)
        std::printf("  Isi %u: %.0f", kIsis[i], ratios[i]);
    std::printf("\n");
}

// The machine's load: on a busy machine the caller's pauses themselves run long.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::atoi(argv[1]) : 100;
    const int referenceTrials = argc > 2 ? std::atoi(argv[2]) : 40;
    if (trials < 2 || referenceTrials < 2) {
        std::fprintf(stderr, "usage: bench-timing [TRIALS [REFERENCE_TRIALS]] (each at least 2)\n");
        return 2;
    }
    // Line by line, so that progress shows when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "bench-timing: pairs of %.0f ms noise bursts (16-bit mono) played as the trial "
        "loop plays them\n(sound, Delay(Isi), sound, Delay(%u ms)), recorded at a private "
        "null sink's monitor.\n%d trials per Isi for the sample-clock player, %d for the "
        "open-play-close reference.\n|gap-Isi|: silent samples between a pair's sounds against "
        "Isi. |gap-pause|: against the pause the caller\nactually took by its own clock "
        "(what the player adds, without pauses a busy machine made longer).\nOnset: call to "
        "first sample at the monitor (mean, SD over all sounds but the first of a batch;\n"
        "first: the first sound, which opens the output). late: sounds the player had to "
        "start late. resync: sounds placed afresh because the output drifted from the clock.\n",
        kSoundSeconds * 1000, kAnswerMs, trials, referenceTrials);
    std::printf("load average at start: %s\n", loadAverage().c_str());
    const Clock::time_point start = Clock::now();
    try {
        for (const int rate : {48000, 44100})
            benchRate(rate, trials, referenceTrials);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-timing: %s\n", error.what());
        return 1;
    }
    std::printf("\nload average at end: %s; %.0f s in all\n", loadAverage().c_str(),
                std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}
