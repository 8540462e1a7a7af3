// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/OutputKeys.h"

#include "setup/AsciiCase.h"
#include "setup/ProfileFile.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace sonmira::setup {

namespace {

// Empty text is refused, so an empty value never passes as zero.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::optional<std::int32_t> parseVolumePercent(std::string_view text) {
    // "1000" passes but "01000" does not. Four digits cannot overflow int32, so from_chars always
    // reads the whole text.
    if (!allDigits(text) || text.size() > 4)
        return std::nullopt;
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // The values 1001 to 9999 get here and are refused.
    if (value > kMaxVolumePercent)
        return std::nullopt;
    return value;
}

std::optional<double> parseLevel(std::string_view text) {
    // Plain decimals only: no hexadecimal, exponent, "inf" or "nan" from a typing slip.
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a minus sign but not a plus; a plus before a minus is no number.
    if (text.front() == '+') {
        // "+72" is read as "72", while "+-72" is refused.
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<media::OtherStreams> parseOthers(std::string_view text) {
    using media::OtherStreams;
    // The match ignores ASCII case, so "MUTE" gives Mute and "muted" gives nothing.
    for (const auto& [name, policy] :
         {std::pair{"refuse", OtherStreams::Refuse}, std::pair{"mute", OtherStreams::Mute},
          std::pair{"allow", OtherStreams::Allow}})
        if (equalIgnoringAsciiCase(text, name))
            return policy;
    return std::nullopt;
}

OutputRead readOutput(const ProfileFile& file, const std::string& fileName) {
    OutputRead read;
    // A key written with nothing after "=" counts as absent, so "volume=" leaves the volume unset
    // rather than refused.
    const auto given = [&](std::string_view key) -> std::optional<std::string_view> {
        std::optional<std::string_view> value = file.view(kOutputSection, key);
        if (value && value->empty())
            return std::nullopt;
        return value;
    };
    // Only the first problem is kept, e.g. The parameter file "x.ini" gives volume=abc in
    // [Output]; the volume must be whole percent, 0 to 1000.
    const auto refuse = [&](std::string_view key, std::string_view value, const char* wanted) {
        if (!read.problem)
            read.problem = "The parameter file \"" + fileName + "\" gives " + std::string(key) +
                           "=" + std::string(value) + " in [" + std::string(kOutputSection) +
                           "]; " + wanted;
    };
    if (std::optional<std::string_view> device = given(kDeviceKey))
        read.settings.device = std::string(*device);
    if (std::optional<std::string_view> volume = given(kVolumeKey)) {
        // An unreadable value leaves this setting empty, and the later keys are still read and
        // checked.
        read.settings.volume = parseVolumePercent(*volume);
        if (!read.settings.volume)
            refuse(kVolumeKey, *volume,
                   ("the volume must be whole percent, 0 to " + std::to_string(kMaxVolumePercent))
                       .c_str());
    }
    if (std::optional<std::string_view> level = given(kLevelKey)) {
        read.settings.level = parseLevel(*level);
        if (!read.settings.level)
            refuse(kLevelKey, *level, "the level must be a decimal number of dB SPL, e.g. 72.5");
    }
    if (std::optional<std::string_view> others = given(kOthersKey)) {
        read.settings.others = parseOthers(*others);
        if (!read.settings.others)
            refuse(kOthersKey, *others,
                   "what to do about other programs playing on the output must be refuse, mute "
                   "or allow");
    }
    // The settings come back together with any problem; the caller decides what a problem means
    // for the run.
    return read;
}

} // namespace sonmira::setup
