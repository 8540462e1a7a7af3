// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the demo experiment's tones: 300 ms sine tones, 48 kHz 16-bit mono,
// peak -12 dBFS, with 10 ms raised-cosine on and off ramps so they start and
// end without a click. The outputs are committed; run this only to remake them:
//     make-demo-tones examples/demo
#include <sndfile.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate * 300 / 1000;
constexpr int kRampFrames = kRate * 10 / 1000;
constexpr double kPeak = 0.25118864315095801; // -12 dBFS
constexpr int kFrequencies[] = {1000, 1010, 1020, 1040};

double rampGain(int frame) {
    const int fromEdge = std::min(frame, kFrames - 1 - frame);
    if (fromEdge >= kRampFrames) {
        return 1.0;
    }
    return 0.5 * (1.0 - std::cos(std::numbers::pi * fromEdge / kRampFrames));
}

std::vector<short> tone(int frequency) {
    std::vector<short> samples(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * i / kRate;
        samples[static_cast<std::size_t>(i)] =
            static_cast<short>(std::lround(32767.0 * kPeak * rampGain(i) * std::sin(phase)));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    for (const int frequency : kFrequencies) {
        const std::string path =
            std::string(argv[1]) + "/tone" + std::to_string(frequency) + ".wav";
        SndfileHandle file(path, SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate);
        if (file.error() != SF_ERR_NO_ERROR) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), file.strError());
            return 1;
        }
        const std::vector<short> samples = tone(frequency);
        if (file.writef(samples.data(), kFrames) != kFrames) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), file.strError());
            return 1;
        }
    }
    return 0;
}
