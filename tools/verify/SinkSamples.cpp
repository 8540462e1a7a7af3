// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/SinkSamples.h"

#include <cstring>

namespace sonmira::verify {

namespace {

using media::server::CaptureFormat;

// Reads consecutive values of T through memcpy, which needs no alignment of the byte buffer. The
// values are read in the host's byte order. Bytes left over after the last whole sample are
// dropped: 7 bytes read as int16 give 3 samples.
template <typename T> void appendDecoded(const std::vector<std::uint8_t>& bytes, Signal& signal) {
    const std::size_t count = bytes.size() / sizeof(T);
    signal.samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
        signal.samples.push_back(static_cast<double>(value));
    }
}

// Multiplies each sample by `factor`. The channel count is passed through unchanged.
template <typename T> Signal converted(const std::vector<T>& samples, int channels, double factor) {
    Signal signal{channels, {}};
    signal.samples.reserve(samples.size());
    for (const T value : samples)
        signal.samples.push_back(static_cast<double>(value) * factor);
    return signal;
}

} // namespace

Signal decodeCapture(const std::vector<std::uint8_t>& bytes, CaptureFormat format, int channels) {
    // `channels` is stored as given. It is not checked against the byte count, so frames() simply
    // divides.
    Signal signal{channels, {}};
    switch (format) {
    case CaptureFormat::S16LE:
        appendDecoded<std::int16_t>(bytes, signal);
        break;
    case CaptureFormat::S32LE:
        appendDecoded<std::int32_t>(bytes, signal);
        break;
    case CaptureFormat::Float32LE:
        appendDecoded<float>(bytes, signal);
        break;
    }
    return signal;
}

std::optional<Signal> asSinkSamples(const media::SoundFile& sound, CaptureFormat format) {
    const int channels = sound.channels();
    if (const auto* int16 = std::get_if<std::vector<std::int16_t>>(&sound.samples())) {
        switch (format) {
        case CaptureFormat::S16LE:
            return converted(*int16, channels, 1.0);
        case CaptureFormat::S32LE:
            // 65536 is 2^16, which moves a 16-bit value into the high half of a 32-bit sample. For
            // example, 1 becomes 65536 and -32768 becomes -2^31.
            return converted(*int16, channels, 65536.0);
        case CaptureFormat::Float32LE:
            // The server's float of a 16-bit sample: the value over 2^15, exact in a float.
            return converted(*int16, channels, 1.0 / 32768.0);
        }
    }
    // 32-bit integer files are compared only on s32le, and float files only on float32le, each
    // with factor 1.
    if (const auto* int32 = std::get_if<std::vector<std::int32_t>>(&sound.samples()))
        if (format == CaptureFormat::S32LE)
            return converted(*int32, channels, 1.0);
    if (const auto* float32 = std::get_if<std::vector<float>>(&sound.samples()))
        if (format == CaptureFormat::Float32LE)
            return converted(*float32, channels, 1.0);
    // Every other pairing of file type and format lands here, so nothing is compared for it.
    return std::nullopt;
}

} // namespace sonmira::verify
