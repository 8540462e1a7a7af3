// SPDX-License-Identifier: GPL-3.0-or-later
// Times sonmira-check on generated 10 000-pair experiments: once with the pairs drawn from
// 500 shared files, once with every pair playing two files of its own (20 000 files).
#include "tools/check/CheckReport.h"
#include "tools/check/ExperimentCheck.h"
#include "tools/text/TerminalWidth.h"

#include <sndfile.hh>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every generated parameter file has this many pairs, and the per-pair time divides by it too.
constexpr int kPairs = 10'000;
constexpr int kRate = 48'000;
constexpr double kToneSeconds = 0.3;

std::vector<std::int16_t> tone(double hz) {
    // 0.3 s at 48 kHz gives 14 400 samples, and the amplitude of 8000 stays well inside the 16-bit
    // range.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kToneSeconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(
            8000.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate)));
    }
    return samples;
}

void writeTone(const std::filesystem::path& path, double hz) {
    SndfileHandle file(path.string(), SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate);
    const auto samples = tone(hz);
    // The written count is compared with the sample count, so a short write fails the run instead
    // of leaving a truncated file.
    if (file.write(samples.data(), static_cast<sf_count_t>(samples.size())) !=
        static_cast<sf_count_t>(samples.size())) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Pair i plays files first(i) and second(i); file k is a tone of 500 + k Hz.
template <typename First, typename Second>
std::string makeExperiment(const std::filesystem::path& folder, int files, First first,
                           Second second) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < files; ++k) {
        // File k is a tone of 500 + k Hz, so the 20 000 own files reach 20 499 Hz, still below the
        // 24 kHz Nyquist limit.
        writeTone(folder / ("tone" + std::to_string(k) + ".wav"), 500.0 + k);
    }
    std::ofstream ini(folder / "bench.ini");
    // The header gives the pair count and the test settings, and the pair lines follow, numbered
    // from 1.
    ini << "[nStim]\nnStimuli=" << kPairs << "\n[Test]\nisi=500\nrepeats=2\n[Stimuli]\n";
    for (int i = 0; i < kPairs; ++i) {
        ini << "pair" << i + 1 << "=tone" << first(i) << ".wav,tone" << second(i) << ".wav\n";
    }
    return (folder / "bench.ini").string();
}

void timeCheck(const char* name, const std::string& parameters) {
    using Clock = std::chrono::steady_clock;
    // Only checkExperiment() falls between start and checked; writing the report is timed on its
    // own.
    const auto start = Clock::now();
    const sonmira::check::ExperimentCheck check = sonmira::check::checkExperiment(parameters);
    const auto checked = Clock::now();
    std::ostringstream report;
    // The report goes to a string, so only its time, line count and findings are printed.
    sonmira::check::writeCheckReport(report, check, sonmira::text::kWidthWithoutTerminal);
    const auto written = Clock::now();
    const std::string text = report.str();
    const auto seconds = [](auto from, auto to) {
        return std::chrono::duration<double>(to - from).count();
    };
    // The per-file time divides by check.sounds.size(), which the line also prints as the file
    // count.
    std::printf("%-34s %6zu files  check %6.3f s  (%5.1f us per pair, %6.1f us per file)  "
                "report %5.3f s, %zu lines, %zu findings\n",
                name, check.sounds.size(), seconds(start, checked),
                1e6 * seconds(start, checked) / kPairs,
                1e6 * seconds(start, checked) / static_cast<double>(check.sounds.size()),
                seconds(checked, written),
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                check.findings.size());
}

} // namespace

int main() {
    // mkdtemp replaces the X's in place, so pattern then holds the new folder's path.
    char pattern[] = "/tmp/sonmira-bench-check-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path root = pattern;
    const int shared = 500;
    // Every third pair plays one file twice; the others pair file i % 500 with (7i + 1) % 500, so
    // pair 4 plays tone4 and tone29.
    const std::string sharedFiles = makeExperiment(
        root / "shared", shared, [](int i) { return i % shared; },
        [](int i) { return i % 3 == 0 ? i % shared : (i * 7 + 1) % shared; });
    // Pair i plays tone(2i) and tone(2i + 1), so each of the 20 000 files is used exactly once.
    const std::string ownFiles = makeExperiment(
        root / "own", 2 * kPairs, [](int i) { return 2 * i; }, [](int i) { return 2 * i + 1; });

    std::printf("10 000 pairs of 0.3 s 48 kHz 16-bit mono WAV files (in the page cache):\n");
    timeCheck("pairs drawn from 500 shared files", sharedFiles);
    timeCheck("every pair with two files of its own", ownFiles);
    // The generated files are removed once both timings are printed.
    std::filesystem::remove_all(root);
    return 0;
}
