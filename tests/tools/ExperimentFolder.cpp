// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/ExperimentFolder.h"

#include <sndfile.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace sonmira::testing {
namespace {

// Appends the low `size` bytes of `value`, least significant first, as the BMP header fields need;
// 54 with size 4 gives the bytes 0x36, 0, 0, 0, and any bytes above `size` are dropped.
void appendLittle(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

std::string bmpBytes(int width, int height) {
    // Each row holds 3 bytes per pixel, padded up to a multiple of 4: width 2 gives (6 + 3) / 4 *
    // 4 = 8 bytes per row, so a 2 x 2 picture has 16 pixel bytes.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(height);
    // A 14-byte file header comes first, then a 40-byte info header; 54 is their sum, so the total
    // size is 54 plus the pixels and the pixel offset written next is 54.
    std::string bytes = "BM";
    appendLittle(bytes, 54 + pixelBytes, 4);
    appendLittle(bytes, 0, 4);
    appendLittle(bytes, 54, 4);
    appendLittle(bytes, 40, 4);
    appendLittle(bytes, static_cast<std::uint32_t>(width), 4);
    appendLittle(bytes, static_cast<std::uint32_t>(height), 4);
    // One plane and 24 bits per pixel, then no compression and the pixel data size.
    appendLittle(bytes, 1, 2);
    appendLittle(bytes, 24, 2);
    appendLittle(bytes, 0, 4);
    appendLittle(bytes, pixelBytes, 4);
    appendLittle(bytes, 2835, 4);
    appendLittle(bytes, 2835, 4);
    appendLittle(bytes, 0, 4);
    appendLittle(bytes, 0, 4);
    // Every byte is 0xFF, so every pixel is white and so is the row padding.
    bytes.append(pixelBytes, '\xFF');
    return bytes;
}

// m_root is declared first and so is built first, which lets m_experiment be made from it here.
ExperimentFolder::ExperimentFolder() : m_experiment(m_root / "experiment") {
    std::filesystem::create_directories(m_experiment);
}

std::string ExperimentFolder::writeTone(const std::string& name, int rate, double seconds,
                                        double hz, double amplitude, int channels,
                                        double rampSeconds) const {
    const std::string path = (m_experiment / name).string();
    SndfileHandle file(path, SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate);
    if (file.error() != SF_ERR_NO_ERROR) {
        throw std::runtime_error("cannot write " + path + ": " + file.strError());
    }
    // Rounds to whole frames; 0.5 s at 44100 Hz gives 22050 frames.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<std::int16_t> samples;
    samples.reserve(frames * static_cast<std::size_t>(channels));
    // The ramp length in frames, which may be fractional: 0.005 s at 44100 Hz is 220.5.
    const double ramp = rampSeconds * rate;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(frame) / rate;
        // Distance to the nearer end, so both ends fade; the loop body never runs when frames is
        // 0.
        const double fromEdge = static_cast<double>(std::min(frame, frames - 1 - frame));
        // Squared sine rises from 0 at the edge to 1 at `ramp` frames in; halfway, sin²(π/4) =
        // 0.5. With a ramp of 0 the test never holds and the gain stays 1.
        const double gain =
            fromEdge < ramp ? std::pow(std::sin(std::numbers::pi / 2 * fromEdge / ramp), 2) : 1.0;
        // Full scale is 32768, so amplitude 1.0 would reach +32768; the clamp keeps it at 32767
        // instead of wrapping in int16.
        const double value =
            std::clamp(gain * amplitude * std::sin(phase) * 32768.0, -32768.0, 32767.0);
        // The same sample goes to every channel, interleaved frame by frame as writef reads them.
        samples.insert(samples.end(), static_cast<std::size_t>(channels),
                       static_cast<std::int16_t>(std::lround(value)));
    }
    // writef counts frames, not samples, so the count stays `frames` whatever `channels` is.
    file.writef(samples.data(), static_cast<sf_count_t>(frames));
    return path;
}

std::string ExperimentFolder::writeFile(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = m_experiment / name;
    // Makes any subfolders named in `name`, so a name such as "sub/file.txt" works.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

void ExperimentFolder::writeFeedbackPicture(const std::string& name) const {
    writeFeedbackPictureBytes(name, bmpBytes(2, 2));
}

std::string ExperimentFolder::writeFeedbackPictureBytes(const std::string& name,
                                                        const std::string& bytes) const {
    // Pictures go in an Images folder under the root, beside the experiment folder rather than
    // inside it.
    std::filesystem::create_directories(m_root / "Images");
    const std::string path = m_root / ("Images/" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace sonmira::testing
