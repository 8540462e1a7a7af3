// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::testaudio {

// Signals as interleaved samples, and sound files written from them with libsndfile.

// White noise from `seed`, never exactly zero, so that a sound's first and last samples stand
// out from silence and no two seeds give matching stretches.
std::vector<std::int16_t> noise(std::size_t samples, std::uint32_t seed,
                                std::int16_t amplitude = 8000);

// Every value from `from` to `to` in steps of one, once each; ramps through full scale make
// clipping and bit-depth faults show.
std::vector<std::int16_t> ramp(std::int16_t from, std::int16_t to);

// A sine of `frequency` Hz at `amplitude` (fraction of full scale) with raised-cosine fades of
// `fade` seconds at both ends; the same value on every channel.
std::vector<double> sine(int rate, int channels, double frequency, double seconds,
                         double amplitude = 0.5, double fade = 0.01);

// Writes a sound file of `rate` Hz, `channels` channels and libsndfile `format`
// (SF_FORMAT_WAV | SF_FORMAT_PCM_16 and so on) from interleaved samples; libsndfile converts
// them to the file's encoding. Throws std::runtime_error naming the file.
void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<std::int16_t>& samples);
void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<std::int32_t>& samples);
void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<float>& samples);
void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<double>& samples);

// Writes `text` as it is, for files that only pretend to be sounds.
void writeText(const std::string& path, const std::string& text);

} // namespace sonmira::testaudio
