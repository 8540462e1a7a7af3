// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ParameterFile.h"

#include "setup/AsciiCase.h"
#include "setup/LogKeys.h"
#include "setup/ProfileFile.h"
#include "setup/SessionKeys.h"
#include "setup/TrialOrderSettings.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace sonmira::setup {

namespace {

// The i of a pair key for i of 1 to `count`: the only keys the table is made of.
std::optional<std::int32_t> pairNumber(std::string_view key, std::int32_t count) {
    // pairKeyName does the sorting; only a Numbered key from 1 to count passes. With count 3,
    // "PAIR2" gives 2, while "pair4" and "pair02" give nothing. Since a leading zero makes
    // NeverRead, 0 never reaches here.
    const PairKeyName name = pairKeyName(key);
    // Numbers too long for 64 bits arrive as the largest uint64_t, so they fail this test instead
    // of wrapping. count is already clamped to 0..kMaxPairCount by the caller.
    if (name.kind != PairKeyKind::Numbered || name.number > static_cast<std::uint64_t>(count))
        return std::nullopt;
    // The number is at most count, so the narrowing cast keeps its value.
    return static_cast<std::int32_t>(name.number);
}

} // namespace

std::string pairKey(std::int32_t number) {
    return std::string(kPairKeyPrefix) + std::to_string(number);
}

PairKeyName pairKeyName(std::string_view key) {
    // The key must be longer than the prefix, so digits is never empty. digits.front() below
    // relies on that, and "pair" alone is no pair key.
    if (key.size() <= kPairKeyPrefix.size() ||
        !equalIgnoringAsciiCase(key.substr(0, kPairKeyPrefix.size()), kPairKeyPrefix))
        return {};
    const std::string_view digits = key.substr(kPairKeyPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // "pair0" and "pair07" are never read, so "pair07" and "pair7" cannot both name pair 7.
    if (digits.front() == '0')
        return {PairKeyKind::NeverRead};
    PairKeyName name{PairKeyKind::Numbered};
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), name.number);
    // All characters are digits here, so the only failure is a number too large. It saturates, so
    // "pair" followed by 25 nines reads as the largest value and the count test rejects it.
    if (error != std::errc())
        name.number = std::numeric_limits<std::uint64_t>::max();
    return name;
}

LoadResult loadParameters(const std::string& fileName) {
    return readParameters(ProfileFile::load(fileName), fileName);
}

LoadResult readParameters(const ProfileFile& file, const std::string& fileName) {
    LoadResult result;
    TestParameters& params = result.params;
    // Each numeric key falls back to its own default when it is absent or not a number.
    const auto read = [&](const ParameterKey& key) {
        return file.integer(key.section, key.key, key.fallback);
    };
    params.NStimuli = read(kPairCountKey);
    params.Isi = read(kIsiKey);
    params.Feedback = read(kFeedbackKey);
    params.Repeats = read(kRepeatsKey);
    // Seed and Order are kept as raw text; an absent key gives an empty string.
    params.Seed = file.view(kSeedKey.section, kSeedKey.key).value_or("");
    params.Order = file.view(kOrderKey.section, kOrderKey.key).value_or("");
    params.LogFileName = readLogFileName(file);

    // Checked before Pairs is sized, so the resize below never sees a negative or huge count. For
    // example, nStimuli=-5 records a problem and loads 0 pairs.
    if (params.NStimuli < 0 || params.NStimuli > kMaxPairCount) {
        result.problem = "The parameter file \"" + fileName + "\" gives " +
                         std::string(kPairCountKey.key) + "=" + std::to_string(params.NStimuli) +
                         "; a pair count must be 0 to " + std::to_string(kMaxPairCount) +
                         ", so no pairs were loaded";
        params.NStimuli = 0;
    }

    result.output = readOutput(file, fileName);
    // result.problem keeps only the first problem, in this order: pair count, then output, then
    // session. The output and session problems are still kept in their own fields.
    if (!result.problem)
        result.problem = result.output.problem;
    SessionRead session = readSession(file, fileName);
    params.Session = std::move(session.settings);
    params.SessionProblem = std::move(session.problem);
    if (!result.problem)
        result.problem = params.SessionProblem;

    // Every slot gets its zero-based Index first, so a pair absent from the file stays an empty
    // pair with the right index.
    params.Pairs.resize(static_cast<std::size_t>(params.NStimuli));
    for (std::int32_t i = 0; i < params.NStimuli; ++i)
        params.Pairs[static_cast<std::size_t>(i)].Index = i;
    // One pass over the section rather than a look-up per pair: a table may have a million.
    file.forEachValue(kPairSection, [&](std::string_view key, std::string_view value) {
        // Keys count from 1 and slots from 0, so "pair1" fills Pairs[0].
        if (const std::optional<std::int32_t> number = pairNumber(key, params.NStimuli))
            params.Pairs[static_cast<std::size_t>(*number - 1)] = splitPair(*number - 1, value);
    });
    return result;
}

void takeParameters(TestState& test, TestParameters params, OutputRead output) {
    // Only the TestParameters part of test is replaced; the other TestState members keep their
    // values.
    static_cast<TestParameters&>(test) = std::move(params);
    test.Output = std::move(output.settings);
    test.OutputProblem = std::move(output.problem);
}

Pdata splitPair(std::int32_t index, std::string_view value) {
    // Only the first comma splits. "a.wav,b,c.wav" gives Stim1 "a.wav" and Stim2 "b,c.wav";
    // "x.wav" gives Stim1 "" and Stim2 "x.wav".
    std::size_t comma = value.find(',');
    if (comma == std::string_view::npos)
        return Pdata{index, "", std::string(value)};
    return Pdata{index, std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))};
}

std::string listLine(const Pdata& pair) {
    // Index counts from 0, so the pair stored under "pair1" shows as line "0 …".
    return std::to_string(pair.Index) + " " + pair.Stim1 + " " + pair.Stim2;
}

} // namespace sonmira::setup
