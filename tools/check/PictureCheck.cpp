// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/PictureCheck.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sonmira::check {
namespace {

std::uint32_t little32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

std::uint16_t little16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// BITMAPINFOHEADER and its later versions (V2 to V5), and the OS/2 2.x header.
bool isWindowsInfoHeader(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

std::optional<std::string> bmpProblem(std::string_view bytes) {
    constexpr std::size_t kFileHeader = 14;
    if (bytes.size() < kFileHeader + 12) {
        return "BMP file cut short in its header (" + std::to_string(bytes.size()) + " bytes)";
    }
    const std::uint32_t pixelOffset = little32(bytes, 10);
    const std::uint32_t infoSize = little32(bytes, 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        width = little16(bytes, 18);
        height = little16(bytes, 20);
        planes = little16(bytes, 22);
        bits = little16(bytes, 24);
    } else if (isWindowsInfoHeader(infoSize) && bytes.size() >= kFileHeader + 40) {
        width = static_cast<std::int32_t>(little32(bytes, 18));
        height = static_cast<std::int32_t>(little32(bytes, 22));
        planes = little16(bytes, 26);
        bits = little16(bytes, 28);
        compression = little32(bytes, 30);
    } else {
        return "BMP file with an unknown header of " + std::to_string(infoSize) + " bytes";
    }
    const bool knownDepth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (width <= 0 || height == 0 || planes != 1 || !knownDepth) {
        return "BMP header is damaged (" + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, " + std::to_string(bits) + " bits per pixel)";
    }
    if (pixelOffset >= bytes.size()) {
        return "BMP file holds no pixel data";
    }
    constexpr std::uint32_t kUncompressed = 0;
    if (compression == kUncompressed) {
        const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
        const std::int64_t needed = pixelOffset + rowBytes * (height < 0 ? -height : height);
        if (static_cast<std::int64_t>(bytes.size()) < needed) {
            return "BMP file cut short: its pixels need " + std::to_string(needed) +
                   " bytes, the file has " + std::to_string(bytes.size());
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> pictureBytesProblem(std::string_view bytes) {
    if (bytes.empty()) {
        return "the file is empty";
    }
    if (bytes.starts_with("BM")) {
        return bmpProblem(bytes);
    }
    constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    constexpr std::string_view kJpeg = "\xFF\xD8\xFF";
    if (bytes.starts_with(kPng) || bytes.starts_with(kJpeg) || bytes.starts_with("GIF87a") ||
        bytes.starts_with("GIF89a")) {
        return std::nullopt;
    }
    return "not a picture (neither BMP nor PNG, JPEG or GIF)";
}

std::optional<std::string> pictureProblem(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return "not found";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a regular file";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return pictureBytesProblem(bytes.str());
}

} // namespace sonmira::check
