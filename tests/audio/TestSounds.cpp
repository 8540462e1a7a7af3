// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/TestSounds.h"

#include <sndfile.hh>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace sonmira::testaudio {

namespace {

// Builds test signals as vectors and writes them with libsndfile's SndfileHandle. All four
// writeSound overloads go through this template, which opens the file with the given format,
// channels and rate, and throws when opening fails or fewer frames are written than given. noise,
// ramp and sine are independent generators: noise is repeatable from its seed, ramp covers a range
// in unit steps, and sine fades both ends with a raised cosine.
template <typename T>
void write(const std::string& path, int rate, int channels, int format,
           const std::vector<T>& samples) {
    SndfileHandle file(path, SFM_WRITE, format, channels, rate);
    if (file.error() != SF_ERR_NO_ERROR)
        throw std::runtime_error("Cannot write \"" + path + "\": " + file.strError());
    // Frames are whole groups of `channels` samples; a trailing partial frame is not written.
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    if (file.writef(samples.data(), frames) != frames)
        throw std::runtime_error("Cannot write \"" + path + "\": " + file.strError());
}

} // namespace

std::vector<std::int16_t> noise(std::size_t samples, std::uint32_t seed, std::int16_t amplitude) {
    std::mt19937 generator(seed);
    // Magnitudes from 1 to amplitude, so no value is zero; a fair coin picks the sign, and a fixed
    // seed repeats the sequence.
    std::uniform_int_distribution<int> magnitude(1, amplitude);
    std::bernoulli_distribution negative;
    std::vector<std::int16_t> values(samples);
    for (std::int16_t& value : values) {
        const int v = magnitude(generator);
        value = static_cast<std::int16_t>(negative(generator) ? -v : v);
    }
    return values;
}

std::vector<std::int16_t> ramp(std::int16_t from, std::int16_t to) {
    std::vector<std::int16_t> values;
    // The loop variable is int so reaching 32767 or -32768 does not overflow; the test after
    // push_back includes both ends, e.g. ramp(2, -1) gives 2, 1, 0, -1, and from equal to to gives
    // one value.
    const int step = from <= to ? 1 : -1;
    for (int value = from;; value += step) {
        values.push_back(static_cast<std::int16_t>(value));
        if (value == to)
            break;
    }
    return values;
}

std::vector<double> sine(int rate, int channels, double frequency, double seconds, double amplitude,
                         double fade) {
    // Frames are rounded from seconds: 0.1 s at 48000 Hz gives 4800.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    const auto fadeFrames = static_cast<double>(std::lround(fade * rate));
    std::vector<double> values;
    values.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i);
        // Distance to the nearer end; with a 0.01 s fade at 48000 Hz (480 frames), a frame 240
        // from an end gets gain 0.5, and the end frames get 0. A fade of 0 leaves gain 1
        // throughout.
        const double edge = std::min(t, static_cast<double>(frames - 1) - t);
        const double gain =
            edge < fadeFrames ? 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeFrames) : 1.0;
        const double value =
            amplitude * gain * std::sin(2 * std::numbers::pi * frequency * t / rate);
        for (int c = 0; c < channels; ++c)
            values.push_back(value);
    }
    return values;
}

void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<std::int16_t>& samples) {
    write(path, rate, channels, format, samples);
}

void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<std::int32_t>& samples) {
    write(path, rate, channels, format, samples);
}

void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<float>& samples) {
    write(path, rate, channels, format, samples);
}

void writeSound(const std::string& path, int rate, int channels, int format,
                const std::vector<double>& samples) {
    write(path, rate, channels, format, samples);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        throw std::runtime_error("Cannot write \"" + path + "\"");
}

} // namespace sonmira::testaudio
