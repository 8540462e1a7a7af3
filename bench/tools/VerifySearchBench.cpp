// SPDX-License-Identifier: GPL-3.0-or-later
// Times sonmira-verify's search in a recording of the demo's kind (300 ms tones with 10 ms
// ramps, Isi 500 ms, 2 s of silence before every pair) as an s16le output at each volume
// plays it: every sample scaled by the cubic factor in 16.16 fixed point and truncated, as
// the sound server does. Prints the milliseconds per pair and how the sounds were named.
//   bench-verify-search [PAIRS [PERCENT...]]   default 4 pairs at 100, 50, 25 and 14 %
#include "tools/verify/TrialAnalysis.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace sonmira::verify;

constexpr int kRate = 48'000;
constexpr double kToneSeconds = 0.3;
constexpr double kRampSeconds = 0.01;
constexpr std::uint32_t kIsiMs = 500;
constexpr double kSilenceBefore = 2.0;

Signal tone(double hz) {
    const auto frames = static_cast<std::size_t>(kToneSeconds * kRate);
    const auto ramp = static_cast<double>(kRampSeconds * kRate);
    Signal signal{1, std::vector<double>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        const double fromEdge = static_cast<double>(std::min(i, frames - 1 - i));
        const double gain = std::min(1.0, fromEdge / ramp);
        signal.samples[i] = std::round(
            8231.0 * gain * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    }
    return signal;
}

void append(Signal& recording, const Signal& sound, std::uint32_t fixedFactor) {
    for (const double sample : sound.samples)
        recording.samples.push_back(
            std::floor(sample * static_cast<double>(fixedFactor) / 65536.0));
}

void appendSilence(Signal& recording, double seconds) {
    recording.samples.insert(recording.samples.end(), static_cast<std::size_t>(seconds * kRate),
                             0.0);
}

void run(int pairs, int percent) {
    const std::map<std::string, ExpectedSound> sounds{{"tone1000.wav", {kRate, 1, tone(1000)}},
                                                      {"tone1020.wav", {kRate, 1, tone(1020)}}};
    const double factor = std::pow(percent / 100.0, 3.0);
    const auto fixedFactor = static_cast<std::uint32_t>(std::lround(factor * 65536.0));
    Signal recording{1, {}};
    std::vector<PairRecord> records;
    for (int pair = 0; pair < pairs; ++pair) {
        appendSilence(recording, kSilenceBefore);
        append(recording, *sounds.at("tone1000.wav").samples, fixedFactor);
        appendSilence(recording, kIsiMs / 1000.0);
        append(recording, *sounds.at("tone1020.wav").samples, fixedFactor);
        records.push_back({"tone1000.wav", "tone1020.wav", kIsiMs, {}, {}});
    }
    appendSilence(recording, 0.5);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<HeardTrial> trials =
        analyse(Recording{recording, kRate, {}}, sounds, records);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::map<std::string, int> named;
    for (const HeardTrial& trial : trials) {
        ++named[describe(trial.first.arrival)];
        ++named[describe(trial.second.arrival)];
    }
    std::printf("volume %3d %%: %9.1f ms per pair;", percent, ms / pairs);
    for (const auto& [name, count] : named)
        std::printf(" %d %s", count, name.c_str());
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 4;
    std::vector<int> percents;
    for (int i = 2; i < argc; ++i)
        percents.push_back(std::atoi(argv[i]));
    if (percents.empty())
        percents = {100, 50, 25, 14};
    std::printf("%d pairs of 300 ms tones, 2 s of silence before each, 48 kHz\n", pairs);
    for (const int percent : percents)
        run(pairs, percent);
    return 0;
}
