// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a parameter file's [Output] and [Log] sections, through the readers the
// program, sonmira-check and sonmira-verify share. Besides crashes and sanitizer reports it
// stops when a key is read otherwise than written: a device as written, a volume in whole
// percent by rules written out again here, a level as a plain finite decimal, every value
// that cannot be read reported with the file, the key and the value, and the log's name as
// written.
#include "setup/LogKeys.h"
#include "setup/OutputKeys.h"
#include "setup/ProfileFile.h"
#include "tests/fuzz/Promise.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace sonmira::setup;

using sonmira::fuzz::require;

const std::string kFileName = "fuzz.ini";

// Whole percent, 0 to kMaxVolumePercent, as decimal digits without sign or blank.
std::optional<std::int32_t> expectedVolume(std::string_view text) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxVolumePercent ? std::optional(value) : std::nullopt;
}

// An absent or empty key is not given.
std::optional<std::string_view> given(const ProfileFile& file, std::string_view key) {
    const std::optional<std::string_view> value = file.view(kOutputSection, key);
    return value && !value->empty() ? value : std::nullopt;
}

void checkReported(const OutputRead& read) {
    require(read.problem.has_value(), "a value that cannot be read is reported");
    require(read.problem->starts_with("The parameter file \"" + kFileName + "\" gives "),
            "a problem names the file");
    require(read.problem->find(" in [Output]; ") != std::string::npos,
            "a problem names the section");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ProfileFile file =
        ProfileFile::parse(std::string(reinterpret_cast<const char*>(data), size));
    const OutputRead read = readOutput(file, kFileName);

    const std::optional<std::string_view> device = given(file, kDeviceKey);
    require(read.settings.device == device.value_or(""), "the device is read as written");

    const std::optional<std::string_view> volume = given(file, kVolumeKey);
    const std::optional<std::int32_t> expected =
        volume ? expectedVolume(*volume) : std::optional<std::int32_t>();
    require(read.settings.volume == expected, "a volume reads as whole percent, or not at all");
    if (volume && !expected) {
        checkReported(read);
        const std::string named = "gives volume=" + std::string(*volume) + " in [Output]";
        require(read.problem->find(named) != std::string::npos,
                "a volume that cannot be read is the first problem, named with its value");
    }

    const std::optional<std::string_view> level = given(file, kLevelKey);
    if (read.settings.level) {
        require(level.has_value(), "a level is read only where one is given");
        require(std::isfinite(*read.settings.level), "a level read is finite");
        require(level->find_first_not_of("+-.0123456789") == std::string_view::npos,
                "a level read is written as a plain decimal");
    } else if (level) {
        checkReported(read);
    }
    if (!volume && !level)
        require(!read.settings.volume && !read.settings.level, "nothing given, nothing read");

    require(readLogFileName(file) == file.view(kLogSection, kLogFileKey).value_or(""),
            "the log's name is read as written");
    return 0;
}
