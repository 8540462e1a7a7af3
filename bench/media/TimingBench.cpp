// SPDX-License-Identifier: GPL-3.0-or-later
// bench-timing: the pause between the two sounds of a pair and the onset latency, as heard.
//
// Starts a private sound server for each rate, plays pairs through the player exactly as the
// trial loop does (one pair call with the Isi, then a wait for the answer), records the null
// sink's monitor, finds every sound in the recording sample for sample and prints the figures,
// for the server player (the sound server's own client library; on PipeWire, PipeWire's own
// stream API, "pw-stream", unless --pulse-on-pipewire), the sample-clock player
// (PortAudio through ALSA's pulse plugin) and the plain open-play-close player. The server
// player's rows also compare the onsets it gave with the recording, after one constant, and
// each condition ends with the program's share of a core over a 20-trial run through the
// trial loop. Every batch runs on a machine as it is ("quiet": other work on it goes on),
// "loaded": with one busy process per processor, and "stressed": four more, started and ended
// here. The servers: the tests' PulseAudio null sink (no rewinds), the same sink rewinding
// as PulseAudio's stock configuration makes it, and PipeWire.
//
// The accuracy batch runs trials through the trial loop instead, a scripted subject answering
// at known moments, and compares the timing the player gave for each trial (onsets, gap,
// the response time it makes), as the timing log holds it, with the recording: on the
// program's own player, which takes the route it takes to that server, and on the
// sample-clock player unless --server-only.
//
//   bench-timing [PAIRS [REFERENCE_PAIRS [LONG_PAIRS]]] [--latency=MS] [--preparation=MS]
//                [--target-latency=MS] [--quantum=FRAMES] [--pulse-on-pipewire] [--server-only]
//                [--conditions=quiet,loaded,stressed] [--rates=48000,44100]
//                [--servers=pulseaudio,pulseaudio-rewinds,pipewire] [--batches=pairs,accuracy]
//                [--accuracy-pairs=N]
//   (defaults 200, 40, 1000; LONG_PAIRS 0 leaves out the long batch; 12 accuracy pairs, each
//   played twice)

#include "AccuracyBatch.h"
#include "OpenPlayClosePlayer.h"
#include "RunCpu.h"

#include "bench/support/BusyLoad.h"
#include "bench/support/Statistics.h"
#include "media/backend/OutputRoutes.h"
#include "media/backend/RoutedPlayer.h"
#include "media/pause/SleepPause.h"
#include "media/pipewire/PipeWirePlayer.h"
#include "media/portaudio/PortAudioPlayer.h"
#include "media/pulse/PulsePlayer.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/SoundSearch.h"
#include "tests/audio/SoundServer.h"
#include "tests/audio/TestSounds.h"
#include "tests/support/TempFolder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sonmira;
using Clock = std::chrono::steady_clock;
using Backend = testaudio::SoundServer::Backend;
using bench::BusyLoad;
using bench::deviation;
using bench::magnitudes;
using bench::mean;
using bench::quantile;

constexpr double kSoundSeconds = 0.06;
// Stands for the answer wait and feedback between trials (kept short to bound the run).
constexpr std::uint32_t kAnswerMs = 70;
// The subject's answer in the run whose share of a core is measured.
constexpr std::uint32_t kRunAnswerMs = 400;
constexpr std::uint32_t kIsis[] = {100, 250, 500};
constexpr std::uint32_t kLongIsi = 250;
// Does not divide into frames at 44.1 kHz.
constexpr std::int32_t kAccuracyIsi = 333;
constexpr std::int32_t kAccuracyRepeats = 2;
// Always the same folder: a run cut short leaves its server behind, and the next run's start
// replaces it.
constexpr const char* kServerFolder = "/tmp/sonmira-bench-timing-server";

struct Settings {
    int pairs = 200;
    int referencePairs = 40;
    int longPairs = 1000;
    media::PortAudioPlayer::Options player;
    media::pulse::PulsePlayer::Options server;
    media::pipewire::PipeWirePlayer::Options pipeWire;
    // On PipeWire, the server rows play through libpulse (its PulseAudio service) instead of
    // PipeWire's own stream API, the route the program takes there.
    bool pulseOnPipeWire = false;
    std::vector<std::string> conditions{"quiet", "loaded", "stressed"};
    std::vector<int> rates{48000, 44100};
    std::vector<Backend> servers{Backend::PulseAudio, Backend::PulseAudioRewinding,
                                 Backend::PipeWire};
    bool pairBatches = true;
    bool accuracyBatch = true;
    bool portAudioRows = true;
    int accuracyPairs = 12;
};

struct Stimulus {
    std::string path;
    std::vector<std::int16_t> samples;
};

struct Played {
    const Stimulus* stimulus;
    Clock::time_point call;
    // The onset the player gave for it, when it gave one (the server player).
    std::optional<Clock::time_point> logged;
    std::uint64_t underruns = 0; // of its pair, as the player said
};

struct Figures {
    std::vector<double> gapErrors; // samples: measured gap - Isi
    // ms, the first sound of every pair but the first: placed by its call. A second sound is
    // placed by the sound before it instead, and heard earlier after its call by however late
    // that call came.
    std::vector<double> onsetLatencies;
    double firstOnset = NAN; // ms, the first sound, which opens the output
    // ms, given minus recorded onset of every sound found whole whose pair had no underrun
    std::vector<double> loggedErrors;
    int sounds = 0;
    int identical = 0;
    int missing = 0;
    // Pairs with a sound not heard sample for sample: the server ran out of samples inside
    // it, so their gap says nothing about the player and is left out.
    int brokenPairs = 0;
};

struct Counts {
    std::uint64_t late = 0;
    std::uint64_t paused = 0;
    std::uint64_t resynchronised = 0;
    std::uint64_t underruns = 0;
    std::uint64_t split = 0;
    std::uint64_t gapsStretched = 0;
    bool counted = true;
};

const char* serverName(Backend backend) {
    switch (backend) {
    case Backend::PulseAudio:
        return "PulseAudio";
    case Backend::PulseAudioRewinding:
        return "PulseAudio, rewinding null sink";
    case Backend::PipeWire:
        return "PipeWire";
    }
    return "";
}

// Busy processes besides the machine's own work: none, one per processor, four more.
unsigned busyProcesses(const std::string& condition) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    if (condition == "loaded")
        return processors;
    if (condition == "stressed")
        return processors + 4;
    return 0;
}

// The machine's load: other helpers' work makes even the quiet condition busy.
std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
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
    bool previousWhole = false;
    const auto nominal = static_cast<double>(std::llround(isi * static_cast<double>(rate) / 1000));
    for (std::size_t i = 0; i < played.size(); ++i) {
        const auto& samples = played[i].stimulus->samples;
        ++figures.sounds;
        std::optional<std::size_t> at = testaudio::findExact(recording, samples, from);
        const bool whole = at.has_value();
        if (whole)
            ++figures.identical;
        else
            at = testaudio::findStart(recording, samples, 256, from);
        if (!at) {
            ++figures.missing;
            figures.brokenPairs += i % 2 == 1;
            previousEnd = kNoSound;
            continue;
        }
        const double latency =
            std::chrono::duration<double, std::milli>(recorder.timeOf(*at) - played[i].call)
                .count();
        if (played[i].logged && whole && played[i].underruns == 0)
            figures.loggedErrors.push_back(
                std::chrono::duration<double, std::milli>(*played[i].logged - recorder.timeOf(*at))
                    .count());
        if (i == 0)
            figures.firstOnset = latency;
        else if (i % 2 == 0)
            figures.onsetLatencies.push_back(latency);
        if (i % 2 == 1 && previousEnd != kNoSound && previousWhole && whole)
            figures.gapErrors.push_back(static_cast<double>(*at) -
                                        static_cast<double>(previousEnd) - nominal);
        else if (i % 2 == 1)
            ++figures.brokenPairs;
        from = *at + samples.size();
        previousEnd = from;
        previousWhole = whole;
    }
    return figures;
}

// Plays `pairs` pairs as the trial loop does, a short wait standing for the answer between.
Figures runBatch(media::Player& player, const std::vector<Stimulus>& stimuli, int rate,
                 std::uint32_t isi, int pairs, bool givesOnsets = false) {
    media::SleepPause pause;
    std::vector<Played> played;
    testaudio::MonitorRecorder recorder(rate);
    recorder.waitFor(static_cast<std::size_t>(rate / 10));
    for (int pair = 0; pair < pairs; ++pair) {
        const Stimulus& first = stimuli[2 * static_cast<std::size_t>(pair)];
        const Stimulus& second = stimuli[2 * static_cast<std::size_t>(pair) + 1];
        const Clock::time_point call = Clock::now();
        const media::PairTiming timing = player.playPair(first.path, isi, second.path);
        std::optional<Clock::time_point> firstLogged;
        std::optional<Clock::time_point> secondLogged;
        if (givesOnsets) {
            firstLogged = timing.firstOnset;
            secondLogged = timing.secondOnset;
        }
        played.push_back({&first, call, firstLogged, timing.underruns});
        played.push_back({&second, call, secondLogged, timing.underruns});
        pause.Delay(kAnswerMs);
    }
    // Half a second past the last call: its sound is heard an output latency after it.
    recorder.waitFor(recorder.recorded() + static_cast<std::size_t>(rate / 2));
    const std::vector<std::int16_t> recording = recorder.stop();
    return analyse(recording, recorder, played, rate, isi);
}

void printHeader() {
    std::printf("%-7s %-12s %4s %5s  %-15s %7s  %-9s %5s %6s %6s %5s  %-14s %6s  %s\n", "", "",
                "Isi", "", "|gap-Isi| samp", "max", "identical", "", "", "", "under", "onset ms",
                "first", "load");
    std::printf("%-7s %-12s %4s %5s  %4s %4s %5s %7s  %-9s %5s %6s %6s %5s  %6s %7s %6s  %s\n",
                "cond", "player", "ms", "pairs", "med", "p99", "max", "ms", "sounds", "late",
                "paused", "resync", "runs", "mean", "SD", "onset", "(1 min)");
}

void print(const std::string& condition, const char* player, std::uint32_t isi, int pairs,
           const Figures& figures, const Counts& counts, int rate, const std::string& load) {
    const std::vector<double> gap = magnitudes(figures.gapErrors);
    std::printf("%-7s %-12s %4u %5d  %4.0f %4.0f %5.0f %7.2f  %4d/%-4d", condition.c_str(), player,
                isi, pairs, quantile(gap, 0.5), quantile(gap, 0.99), quantile(gap, 1.0),
                quantile(gap, 1.0) * 1000.0 / rate, figures.identical, figures.sounds);
    if (counts.counted)
        std::printf(" %5llu %6llu %6llu", static_cast<unsigned long long>(counts.late),
                    static_cast<unsigned long long>(counts.paused),
                    static_cast<unsigned long long>(counts.resynchronised));
    else
        std::printf(" %5s %6s %6s", "-", "-", "-");
    std::printf(" %5llu  %6.1f", static_cast<unsigned long long>(counts.underruns),
                mean(figures.onsetLatencies));
    // One onset has no spread to speak of.
    if (figures.onsetLatencies.size() > 1)
        std::printf(" %7.3f", deviation(figures.onsetLatencies));
    else
        std::printf(" %7s", "-");
    std::printf(" %6.1f  %s", figures.firstOnset, load.c_str());
    if (counts.gapsStretched > 0)
        std::printf("  (%llu gaps lengthened by an underrun)",
                    static_cast<unsigned long long>(counts.gapsStretched));
    if (counts.split > 0)
        std::printf("  (%llu sounds split by an underrun)",
                    static_cast<unsigned long long>(counts.split));
    if (figures.brokenPairs > 0)
        std::printf("  (%d pairs not heard whole, their gap left out)", figures.brokenPairs);
    if (figures.missing > 0)
        std::printf("  (%d sounds not found)", figures.missing);
    if (!figures.loggedErrors.empty()) {
        const double constant = quantile(figures.loggedErrors, 0.5);
        std::vector<double> left;
        for (const double error : figures.loggedErrors)
            left.push_back(std::fabs(error - constant));
        std::printf("  given-recorded onset: constant %.3f ms, |rest| p99 %.3f max %.3f ms "
                    "over %zu",
                    constant, quantile(left, 0.99), quantile(left, 1.0), left.size());
    }
    std::printf("\n");
}

void runSampleClock(const Settings& settings, const std::string& condition,
                    const std::vector<Stimulus>& stimuli, int rate, std::uint32_t isi, int pairs) {
    const std::string load = loadAverage();
    Counts counts;
    Figures figures;
    {
        media::PortAudioPlayer player(settings.player);
        figures = runBatch(player, stimuli, rate, isi, pairs);
        const auto c = player.counters();
        counts =
            Counts{c.late, c.paused, c.resynchronised, c.underruns, c.split, c.gapsStretched, true};
    }
    print(condition, "sample-clock", isi, pairs, figures, counts, rate, load);
}

// The server player as the program routes it: PipeWire's own stream API on PipeWire (unless
// told otherwise), libpulse elsewhere.
template <typename Action>
void withServerPlayer(const Settings& settings, Backend backend, Action action) {
    if (backend == Backend::PipeWire && !settings.pulseOnPipeWire) {
        media::pipewire::PipeWirePlayer player(settings.pipeWire);
        action(player);
    } else {
        media::pulse::PulsePlayer player(settings.server);
        action(player);
    }
}

void runServer(const Settings& settings, Backend backend, const std::string& condition,
               const std::vector<Stimulus>& stimuli, int rate, std::uint32_t isi, int pairs) {
    const std::string load = loadAverage();
    Counts counts;
    Figures figures;
    withServerPlayer(settings, backend, [&](auto& player) {
        figures = runBatch(player, stimuli, rate, isi, pairs, true);
        const auto c = player.counters();
        std::uint64_t late = 0; // PipeWire's player places nothing, so it counts none
        if constexpr (requires { c.late; })
            late = c.late;
        counts = Counts{late, 0, 0, c.underruns, c.split, c.gapsStretched, true};
    });
    print(condition,
          backend == Backend::PipeWire && !settings.pulseOnPipeWire ? "pw-stream" : "server", isi,
          pairs, figures, counts, rate, load);
}

void runReference(const std::string& condition, const std::vector<Stimulus>& stimuli, int rate,
                  std::uint32_t isi, int pairs) {
    const std::string load = loadAverage();
    Counts counts;
    Figures figures;
    {
        bench::OpenPlayClosePlayer player;
        figures = runBatch(player, stimuli, rate, isi, pairs);
        counts = Counts{0, 0, 0, player.underruns(), 0, 0, false};
    }
    print(condition, "open-close", isi, pairs, figures, counts, rate, load);
}

void benchAccuracy(const Settings& settings, Backend backend, int rate,
                   const std::vector<Stimulus>& stimuli) {
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::int16_t>> sounds;
    for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(settings.accuracyPairs); ++i) {
        files.push_back(stimuli[i].path);
        sounds[stimuli[i].path] = stimuli[i].samples;
    }
    std::printf("\n== accuracy, %s, %d Hz: %d pairs x %d through the trial loop, Isi %d ms\n",
                serverName(backend), rate, settings.accuracyPairs, kAccuracyRepeats, kAccuracyIsi);
    bench::printAccuracyHeader();
    for (const std::string& condition : settings.conditions) {
        std::optional<BusyLoad> load;
        if (const unsigned busy = busyProcesses(condition); busy > 0)
            load.emplace(busy);
        // The program's own player, on the route it takes to this server.
        media::RoutedPlayer program;
        program.playTo(media::resolveOutputRoute(""));
        bench::runAccuracyBatch(program, "program", condition, files, sounds, rate, kAccuracyIsi,
                                kAccuracyRepeats, loadAverage());
        if (settings.portAudioRows) {
            media::PortAudioPlayer plugin(settings.player);
            bench::runAccuracyBatch(plugin, "pa-plugin", condition, files, sounds, rate,
                                    kAccuracyIsi, kAccuracyRepeats, loadAverage());
        }
    }
}

void benchServer(const Settings& settings, Backend backend, int rate, bool longBatch) {
    const testing::TempFolder soundFolder;
    const testaudio::SoundServer server(kServerFolder, rate, backend);

    // The CPU run takes its sounds from these too, however few pairs the batches ask for.
    const int pairs =
        std::max({settings.pairs, settings.referencePairs, longBatch ? settings.longPairs : 0,
                  settings.accuracyPairs, static_cast<int>(bench::kRunCpuSounds / 2)});
    std::vector<Stimulus> stimuli;
    for (int i = 0; i < 2 * pairs; ++i) {
        Stimulus stimulus;
        stimulus.path = soundFolder / ("noise" + std::to_string(i) + ".wav");
        stimulus.samples =
            testaudio::noise(static_cast<std::size_t>(std::lround(kSoundSeconds * rate)),
                             static_cast<std::uint32_t>(i + 1));
        testaudio::writeSound(stimulus.path, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                              stimulus.samples);
        stimuli.push_back(std::move(stimulus));
    }

    if (settings.pairBatches) {
        std::printf("\n== %s, %d Hz\n", serverName(backend), rate);
        printHeader();
        for (const std::string& condition : settings.conditions) {
            std::optional<BusyLoad> load;
            if (const unsigned busy = busyProcesses(condition); busy > 0)
                load.emplace(busy);
            for (const std::uint32_t isi : kIsis) {
                runServer(settings, backend, condition, stimuli, rate, isi, settings.pairs);
                if (settings.portAudioRows) {
                    runSampleClock(settings, condition, stimuli, rate, isi, settings.pairs);
                    runReference(condition, stimuli, rate, isi, settings.referencePairs);
                }
            }
            std::vector<std::string> files;
            for (const Stimulus& stimulus : stimuli)
                files.push_back(stimulus.path);
            bench::printRunCpu(files, kAccuracyIsi, kRunAnswerMs, condition);
            // One long session, in the harder condition when both are run.
            if (longBatch && settings.longPairs >= 2 && condition == settings.conditions.back())
                runSampleClock(settings, condition, stimuli, rate, kLongIsi, settings.longPairs);
        }
    }
    if (settings.accuracyBatch)
        benchAccuracy(settings, backend, rate, stimuli);
}

template <typename T>
std::vector<T> listOf(const std::string& text, T (*parse)(const std::string&)) {
    std::vector<T> values;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        values.push_back(parse(item));
    return values;
}

Backend backendOf(const std::string& name) {
    if (name == "pulseaudio")
        return Backend::PulseAudio;
    if (name == "pulseaudio-rewinds")
        return Backend::PulseAudioRewinding;
    if (name == "pipewire")
        return Backend::PipeWire;
    throw std::invalid_argument("unknown server " + name);
}

Settings parse(int argc, char** argv) {
    Settings settings;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&](const char* option) -> std::optional<std::string> {
            const std::string prefix = std::string(option) + "=";
            if (argument.rfind(prefix, 0) != 0)
                return std::nullopt;
            return argument.substr(prefix.size());
        };
        if (const auto latency = value("--latency"))
            settings.player.suggestedLatency = std::stod(*latency) / 1000;
        else if (const auto target = value("--target-latency"))
            settings.server.targetLatency = std::chrono::milliseconds(std::stoi(*target));
        else if (const auto quantum = value("--quantum"))
            settings.pipeWire.latencyFrames = std::stoi(*quantum);
        else if (argument == "--pulse-on-pipewire")
            settings.pulseOnPipeWire = true;
        else if (argument == "--server-only")
            settings.portAudioRows = false;
        else if (const auto preparation = value("--preparation"))
            settings.player.placement.preparation =
                std::chrono::milliseconds(std::stoi(*preparation));
        else if (const auto conditions = value("--conditions"))
            settings.conditions =
                listOf<std::string>(*conditions, [](const std::string& s) { return s; });
        else if (const auto rates = value("--rates"))
            settings.rates = listOf<int>(*rates, [](const std::string& s) { return std::stoi(s); });
        else if (const auto servers = value("--servers"))
            settings.servers = listOf<Backend>(*servers, backendOf);
        else if (const auto batches = value("--batches")) {
            const auto names =
                listOf<std::string>(*batches, [](const std::string& s) { return s; });
            for (const std::string& name : names)
                if (name != "pairs" && name != "accuracy")
                    throw std::invalid_argument("unknown batch " + name);
            settings.pairBatches = std::count(names.begin(), names.end(), "pairs") > 0;
            settings.accuracyBatch = std::count(names.begin(), names.end(), "accuracy") > 0;
        } else if (const auto accuracyPairs = value("--accuracy-pairs"))
            settings.accuracyPairs = std::stoi(*accuracyPairs);
        else if (argument.rfind("--", 0) == 0)
            throw std::invalid_argument("unknown option " + argument);
        else
            numbers.push_back(std::stoi(argument));
    }
    if (numbers.size() > 0)
        settings.pairs = numbers[0];
    if (numbers.size() > 1)
        settings.referencePairs = numbers[1];
    if (numbers.size() > 2)
        settings.longPairs = numbers[2];
    if (settings.pairs < 2 || settings.referencePairs < 2 || settings.accuracyPairs < 1 ||
        numbers.size() > 3)
        throw std::invalid_argument("at least 2 pairs per batch");
    for (const std::string& condition : settings.conditions)
        if (condition != "quiet" && condition != "loaded" && condition != "stressed")
            throw std::invalid_argument("unknown condition " + condition);
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    try {
        settings = parse(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(
            stderr,
            "bench-timing: %s\nusage: bench-timing [PAIRS [REFERENCE_PAIRS [LONG_PAIRS]]] "
            "[--latency=MS] [--preparation=MS]\n    [--target-latency=MS] [--quantum=FRAMES] "
            "[--pulse-on-pipewire] "
            "[--server-only] [--conditions=quiet,loaded,stressed] "
            "[--rates=48000,44100] [--servers=pulseaudio,pulseaudio-rewinds,pipewire]\n"
            "    [--batches=pairs,accuracy] [--accuracy-pairs=N]\n",
            error.what());
        return 2;
    }
    // Line by line, so that progress shows when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "bench-timing: pairs of %.0f ms noise bursts (16-bit mono) played as the trial loop "
        "plays them\n(one pair call with the Isi, then Delay(%u ms) for the answer), recorded at a "
        "private null sink's monitor.\n%d pairs per Isi for the sample-clock player (and one "
        "batch of %d at Isi %u ms, 48 kHz, last condition), %d for the\nopen-play-close reference. "
        "Suggested "
        "output latency %.0f ms, preparation %lld ms of the placement margin.\n"
        "quiet: the machine as it is; loaded: one busy process per processor besides; stressed: "
        "four more.\n"
        "|gap-Isi|: silent samples between a pair's sounds against round(Isi x rate). "
        "identical: sounds found\nsample for sample. late: sounds the player could not start "
        "on their frame. paused: second sounds placed at\nthe Isi after the first. resync: placed "
        "afresh after drift. Onset: call to first sample at the\nmonitor, of the first sound "
        "of each pair but the first (first: that one, which opens the output).\n",
        kSoundSeconds * 1000, kAnswerMs, settings.pairs, settings.longPairs, kLongIsi,
        settings.referencePairs, settings.player.suggestedLatency * 1000,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   settings.player.placement.preparation)
                                   .count()));
    if (settings.accuracyBatch)
        std::printf(
            "accuracy: trials through the trial loop, the subject answering 250-650 ms after "
            "the second onset the player\ngave. found: trials heard whole where given; flagged: "
            "of those, marked late or with underruns by the\nplayer, left out of the figures "
            "after it. offset: median of given minus recorded onset, removed;\n|onset|: given "
            "minus recorded onsets and second end after that, the largest and the trials with "
            "all\nthree within 1 ms; |span|: second minus first onset against the frames between "
            "them in the recording;\n|RT|: click minus given second onset against click minus "
            "recorded onset plus the offset; gaps exact:\ngap frames given equal to the "
            "recording's; late, underruns: of all trials.\n");
    std::printf("load average at start: %s\n", loadAverage().c_str());
    const Clock::time_point start = Clock::now();
    bool first = true;
    try {
        for (const Backend backend : settings.servers)
            for (const int rate : settings.rates) {
                benchServer(settings, backend, rate, first && rate == 48000);
                first = first && rate != 48000;
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-timing: %s\n", error.what());
        return 1;
    }
    std::printf("\nload average at end: %s; %.0f s in all\n", loadAverage().c_str(),
                std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}
