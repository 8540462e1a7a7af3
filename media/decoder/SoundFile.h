// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sonmira::media {

// The sample type a sound is kept in and handed to the output device: the narrowest type that
// holds the file's samples unchanged (8/16-bit PCM and 16-bit codecs as Int16, 20/24/32-bit PCM
// as Int32 left-justified, float, double and lossy codecs as Float32).
enum class SampleFormat { Int16, Int32, Float32 };

std::size_t bytesPerSample(SampleFormat format);

// How loud a sound gets: `peak` as a fraction of full scale (1.0 = full scale), and how many
// samples sit at (or, for float files, beyond) full scale.
struct SoundLevel {
    double peak = 0.0;
    std::int64_t clippedSamples = 0;
};

// A sound file decoded whole into memory: the samples exactly as the file holds them.
class SoundFile {
public:
    using Samples =
        std::variant<std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<float>>;

    // Opens and decodes all of `name` (relative names against the working directory).
    // Anything but a regular file (a folder, FIFO or device) is refused without reading it.
    // Throws PlayError `Cannot play "NAME": REASON` when the file cannot be opened, is not a
    // sound file libsndfile reads, holds no samples, or does not fit in memory.
    static SoundFile read(const std::string& name);

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    std::int64_t frames() const { return m_frames; }
    std::chrono::duration<double> length() const;
    SampleFormat sampleFormat() const;
    // Significant bits of each integer sample (8 for 8-bit PCM, 24 for 24-bit); 0 for float.
    int significantBits() const { return m_bits; }
    // The container and encoding as libsndfile names them, e.g. "WAV, Signed 16 bit PCM".
    const std::string& formatDescription() const { return m_formatDescription; }

    // Interleaved samples in the type of sampleFormat().
    const Samples& samples() const { return m_samples; }
    const void* data() const;
    std::size_t bytesPerFrame() const;

    SoundLevel level() const;

    // Holds the samples in `format` instead, every one of the same value: integer samples
    // move into the top bits of a wider integer, or become the float of the same fraction of
    // full scale. `format` must hold them unchanged (see carries() in StreamNeeds.h).
    void widenTo(SampleFormat format);

private:
    SoundFile() = default;

    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_frames = 0;
    // Significant bits of each sample inside its Int16/Int32 container (8 for 8-bit PCM).
    int m_bits = 0;
    std::string m_formatDescription;
    Samples m_samples;
};

} // namespace sonmira::media
