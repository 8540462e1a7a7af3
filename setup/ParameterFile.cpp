// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ParameterFile.h"

#include "setup/ProfileFile.h"

namespace sonmira::setup {

namespace {

// The i of a key that reads "pair" + std::to_string(i) without regard to case, for i of 1 to
// `count`: the only keys the table is made of.
std::optional<std::int32_t> pairNumber(std::string_view key, std::int32_t count) {
    constexpr std::string_view kPrefix = kPairKeyPrefix;
    if (key.size() <= kPrefix.size() || key.size() > kPrefix.size() + 10)
        return std::nullopt;
    // An ASCII capital differs from its small letter in bit 0x20 alone.
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if ((key[i] | 0x20) != kPrefix[i])
            return std::nullopt;
    const std::string_view digits = key.substr(kPrefix.size());
    if (digits.front() == '0')
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number > count)
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

} // namespace

LoadResult loadParameters(const std::string& fileName) {
    const ProfileFile file = ProfileFile::load(fileName);
    LoadResult result;
    TestParameters& params = result.params;
    const auto read = [&](const ParameterKey& key) {
        return file.integer(key.section, key.key, key.fallback);
    };
    params.NStimuli = read(kPairCountKey);
    params.Isi = read(kIsiKey);
    params.Feedback = read(kFeedbackKey);
    params.Repeats = read(kRepeatsKey);

    if (params.NStimuli < 0 || params.NStimuli > kMaxPairCount) {
        result.problem = "The parameter file \"" + fileName +
                         "\" gives nStimuli=" + std::to_string(params.NStimuli) +
                         "; a pair count must be 0 to " + std::to_string(kMaxPairCount) +
                         ", so no pairs were loaded";
        params.NStimuli = 0;
    }

    params.Pairs.resize(static_cast<std::size_t>(params.NStimuli));
    for (std::int32_t i = 0; i < params.NStimuli; ++i)
        params.Pairs[static_cast<std::size_t>(i)].Index = i;
    // One pass over the section rather than a look-up per pair: a table may have a million.
    file.forEachValue(kPairSection, [&](std::string_view key, std::string_view value) {
        if (const std::optional<std::int32_t> number = pairNumber(key, params.NStimuli))
            params.Pairs[static_cast<std::size_t>(*number - 1)] = splitPair(*number - 1, value);
    });
    return result;
}

Pdata splitPair(std::int32_t index, std::string_view value) {
    std::size_t comma = value.find(',');
    if (comma == std::string_view::npos)
        return Pdata{index, "", std::string(value)};
    return Pdata{index, std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))};
}

std::string listLine(const Pdata& pair) {
    return std::to_string(pair.Index) + " " + pair.Stim1 + " " + pair.Stim2;
}

} // namespace sonmira::setup
