// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/SoundCues.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sonmira::check {
namespace {

// A ramp of a few milliseconds keeps the first millisecond far below the peak; an unramped
// tone or noise reaches its peak in it.
constexpr double kEdgeSeconds = 0.001;
// The first or last millisecond counts as abrupt when its peak is at least half the peak of the
// whole sound.
constexpr double kEdgeShareOfPeak = 0.5;
// Edges quieter than this (-40 dBFS) do not click audibly whatever their shape.
constexpr double kEdgeFloor = 0.01;

// Deleter for unique_ptr: ebur128_destroy takes the address of a pointer, so it is given the
// address of this function's copy.
struct LoudnessState {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

std::optional<double> integratedLoudness(std::span<const float> samples, int channels, int rate) {
    std::unique_ptr<ebur128_state, LoudnessState> state(ebur128_init(
        static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I));
    // Integer division drops any trailing samples that do not fill a whole frame.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // libebur128 refuses only rates and channel counts far outside what a player takes.
    if (!state ||
        ebur128_add_frames_float(state.get(), samples.data(), frames) != EBUR128_SUCCESS) {
        return std::nullopt;
    }
    double loudness = 0.0;
    // A non-finite loudness is reported as no measure, the same as a failed call.
    if (ebur128_loudness_global(state.get(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness)) {
        return std::nullopt;
    }
    return loudness;
}

float edgePeak(std::span<const float> samples) {
    float peak = 0.0F;
    for (const float sample : samples) {
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

} // namespace

SoundCues measureCues(std::span<const float> samples, int channels, int rate) {
    SoundCues cues;
    // channels must be positive, since it divides the sample count.
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / width;
    if (frames == 0) {
        return cues;
    }
    double squares = 0.0;
    std::vector<double> sums(width, 0.0);
    // Samples are interleaved, so i % width is the channel. The sum of squares covers all channels
    // together.
    for (std::size_t i = 0; i < frames * width; ++i) {
        squares += static_cast<double>(samples[i]) * samples[i];
        sums[i % width] += samples[i];
    }
    // All-zero samples leave rmsDbfs empty, which avoids log10(0). A full-scale square wave gives
    // 10 * log10(1) = 0 dBFS.
    if (squares > 0.0) {
        cues.rmsDbfs = 10.0 * std::log10(squares / static_cast<double>(frames * width));
    }
    // dcOffset keeps the channel mean with the largest magnitude, sign included.
    for (const double sum : sums) {
        const double mean = sum / static_cast<double>(frames);
        if (std::fabs(mean) > std::fabs(cues.dcOffset)) {
            cues.dcOffset = mean;
        }
    }

    const float peak = edgePeak(samples);
    // At 48000 Hz the edge is 48 frames times the channel count, never less than one frame and
    // never more than the whole sound.
    const std::size_t edge =
        std::min(frames, std::max<std::size_t>(1, static_cast<std::size_t>(kEdgeSeconds * rate))) *
        width;
    const auto abrupt = [&](std::span<const float> part) {
        const float level = edgePeak(part);
        return level >= kEdgeFloor && level >= kEdgeShareOfPeak * peak;
    };
    cues.abruptOnset = abrupt(samples.first(edge));
    cues.abruptOffset = abrupt(samples.last(edge));

    // Loudness is measured only for sounds at least kLoudnessMinimumSeconds long; shorter ones
    // keep loudnessLufs empty.
    if (static_cast<double>(frames) >= kLoudnessMinimumSeconds * rate) {
        cues.loudnessLufs = integratedLoudness(samples, channels, rate);
    }
    return cues;
}

} // namespace sonmira::check
