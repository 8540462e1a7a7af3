// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

namespace sonmira::check {

// What a listener could answer instead of the difference a pair is meant to test: its level,
// an abrupt start or end, a DC offset. Levels are relative to full scale (1.0).
struct SoundCues {
    // The RMS of all samples of all channels in dB re full scale (a full-scale sine is
    // -3.0 dBFS); nothing for digital silence.
    std::optional<double> rmsDbfs;
    // Integrated loudness by ITU-R BS.1770 (libebur128), in LUFS; nothing for sounds shorter
    // than the 400 ms of one gating block, for silence, and where libebur128 refuses the rate
    // or channel count.
    std::optional<double> loudnessLufs;
    // The largest mean of one channel, as a fraction of full scale, with its sign.
    double dcOffset = 0.0;
    // The sound reaches half its peak within the first (last) millisecond: no ramp.
    bool abruptOnset = false;
    bool abruptOffset = false;
};

// Sounds shorter than this have no integrated loudness.
inline constexpr double kLoudnessMinimumSeconds = 0.4;
// A DC offset above this (-60 dBFS) is reported.
inline constexpr double kDcOffsetLimit = 0.001;

// Measures interleaved samples of `channels` channels at `rate` Hz.
SoundCues measureCues(std::span<const float> samples, int channels, int rate);

} // namespace sonmira::check
