// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonmira::setup {

class ProfileFile;

// The optional section naming the output an experiment was calibrated on. A file without it
// plays to the system's default output, so that experiments written before the section
// existed run unchanged.
inline constexpr std::string_view kOutputSection = "Output";
inline constexpr std::string_view kDeviceKey = "device";
inline constexpr std::string_view kVolumeKey = "volume";
inline constexpr std::string_view kLevelKey = "level";
// What a run does about other programs' streams on its output: refuse, mute or allow.
inline constexpr std::string_view kOthersKey = "others";
// Sound servers let a volume go well above 100 %; beyond this it is a typing error.
inline constexpr std::int32_t kMaxVolumePercent = 1000;

struct OutputRead {
    media::OutputSettings settings;
    // The first value that could not be read, naming the file, the key and the value; the
    // key is then left out of `settings`.
    std::optional<std::string> problem;
};

// Reads the [Output] section. An absent or empty key is not given; volume= takes whole
// percent (0 to kMaxVolumePercent), level= a decimal number of dB SPL, others= one of
// refuse, mute and allow in any case.
OutputRead readOutput(const ProfileFile& file, const std::string& fileName);

std::optional<std::int32_t> parseVolumePercent(std::string_view text);
std::optional<double> parseLevel(std::string_view text);
std::optional<media::OtherStreams> parseOthers(std::string_view text);

} // namespace sonmira::setup
