// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/setup/LoadBench.h"

#include "bench/setup/PeakMemory.h"
#include "bench/support/Statistics.h"
#include "setup/MainForm.h"
#include "setup/ParameterFile.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonmira::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Each size is loaded at least this often and for at least this long, so that the median
// of the small loads is not one busy moment of a shared machine.
constexpr int kTimedLoads = 7;
constexpr std::chrono::milliseconds kTimedSpan{1000};

// The window needs a player and an output; nothing is played here.
class SilentPlayer : public media::Player {
public:
    void PlayStimulus(const std::string&) override {}
    media::PairTiming playPair(const std::string&, std::uint32_t, const std::string&) override {
        return {};
    }
};

class NoOutput : public media::OutputControl {
public:
    void choose(const media::OutputSettings&) override {}
    void checkBeforeRun(const media::OutputSettings&) override {}
    std::optional<std::string> changedSinceRun() override { return std::nullopt; }
    std::optional<media::OutputFacts> facts() override { return std::nullopt; }
};

// Names as an experiment with many sounds in a subfolder would have them.
std::string writeParameterFile(const std::string& folder, int pairs) {
    const std::string name = folder + "/pairs-" + std::to_string(pairs) + ".ini";
    std::ofstream file(name, std::ios::binary);
    file << "[nStim]\nnStimuli=" << pairs << "\n[Test]\nisi=500\nfeedback=1\nrepeats=2\n"
         << "[Stimuli]\n";
    char line[96];
    for (int i = 1; i <= pairs; ++i) {
        std::snprintf(line, sizeof line, "pair%d=sounds/tone-%06d.wav,sounds/tone-%06d.wav\n", i, i,
                      i % 7 == 0 ? i : i + 1);
        file << line;
    }
    if (!file.flush())
        throw std::runtime_error("Cannot write \"" + name + "\"");
    return name;
}

void loadAndPaint(TForm1& form, const std::string& file) {
    form.LoadParameters(file);
    QCoreApplication::processEvents();
}

double medianSeconds(const std::function<void()>& load) {
    std::vector<double> seconds;
    const Clock::time_point end = Clock::now() + kTimedSpan;
    while (seconds.size() < kTimedLoads || Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        load();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return median(seconds);
}

struct FirstLoad {
    double seconds = 0;
    std::int64_t peakGrowth = -1; // bytes of resident memory; -1 when not measurable
};

// The first load of a file: into memory the process has not used before, as in a program
// that has just started.
FirstLoad firstLoad(const std::function<void()>& load) {
    FirstLoad first;
    const bool measurable = startNewPeak();
    const std::int64_t before = residentBytes();
    const Clock::time_point start = Clock::now();
    load();
    first.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (measurable)
        first.peakGrowth = peakResidentBytes() - before;
    return first;
}

void printRow(const char* what, int pairs, double seconds, const FirstLoad& first) {
    std::printf("  %-26s %7d pairs  %9.2f ms  %6.0f ns/pair   first %9.2f ms", what, pairs,
                seconds * 1e3, seconds * 1e9 / pairs, first.seconds * 1e3);
    if (first.peakGrowth >= 0)
        std::printf("  %6.1f MB peak  %4.0f B/pair\n", static_cast<double>(first.peakGrowth) / 1e6,
                    static_cast<double>(first.peakGrowth) / pairs);
    else
        std::printf("  (peak memory not measurable here)\n");
}

} // namespace

void printLoadFigures(const std::string& folder) {
    std::printf("Loading parameter files: median of at least %d loads and %lld ms, and the first "
                "load with its peak growth of resident memory:\n",
                kTimedLoads, static_cast<long long>(kTimedSpan.count()));
    std::printf("  (the setup window's load is the click's whole work: reading, filling the list "
                "and painting it, offscreen)\n");
    SilentPlayer player;
    NoOutput output;
    for (const int pairs : {1'000, 10'000, 100'000, 1'000'000}) {
        const std::string file = writeParameterFile(folder, pairs);

        // The result stays alive inside the measured call, as the window keeps it.
        const FirstLoad readerFirst = firstLoad([&] {
            const setup::LoadResult loaded = setup::loadParameters(file);
            if (loaded.params.NStimuli != pairs)
                throw std::runtime_error("\"" + file + "\" loaded with the wrong pair count");
        });
        const double readerSeconds = medianSeconds([&] { setup::loadParameters(file); });
        printRow("loadParameters", pairs, readerSeconds, readerFirst);

        // Shown, so that the list lays out and paints its lines as it does on the screen.
        TForm1 fresh(player, output);
        fresh.show();
        QCoreApplication::processEvents();
        const FirstLoad windowFirst = firstLoad([&] { loadAndPaint(fresh, file); });
        const double windowSeconds = medianSeconds([&] { loadAndPaint(fresh, file); });
        printRow("setup window, list painted", pairs, windowSeconds, windowFirst);
    }
}

} // namespace sonmira::bench
