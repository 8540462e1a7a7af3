// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a parameter file, through the whole load the setup window runs: the
// reader, the integer rules, the count check and the pair splitting, the [Output], [Log],
// [Session], [Practice] and [Window] keys, and the seed and order values START TEST reads.
// Besides crashes and sanitizer reports it stops on a loaded table that breaks the reader's
// promises.
#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"
#include "setup/TrialOrderSettings.h"
#include "tests/fuzz/MemoryFile.h"
#include "tests/fuzz/Promise.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace sonmira::setup;

using sonmira::fuzz::require;

// The integer rules written out again independently, from the standard library's parser.
std::optional<std::int32_t> expectedInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    const bool plus = base == 10 && text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    // from_chars takes a "-" itself, which hexadecimal values may not carry.
    if (text.empty() || (base == 16 && text.front() == '-') || (plus && text.front() == '-'))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    if (base == 16)
        return value <= 0xFFFFFFFF ? std::optional(static_cast<std::int32_t>(value)) : std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void checkInteger(const ProfileFile& file, std::string_view section, std::string_view key,
                  std::int32_t fallback, std::int32_t loaded) {
    const std::optional<std::string_view> text = file.view(section, key);
    const std::int32_t expected = text ? expectedInteger(*text).value_or(fallback) : fallback;
    require(loaded == expected, "an integer reads by the integer rules");
}

void checkPair(const ProfileFile& file, std::int32_t index, const Pdata& pair) {
    require(pair.Index == index, "pairs are numbered from 0 in file order");
    const std::string value(
        file.view("Stimuli", "pair" + std::to_string(index + 1)).value_or(std::string_view()));
    require(value.size() <= ProfileFile::kMaxValueLength, "values are cut to 2047 characters");
    require(value.find('\0') == std::string::npos, "a NUL ends a value");
    if (value.find(',') == std::string::npos)
        require(pair.Stim1.empty() && pair.Stim2 == value, "no comma: the value is Stim2");
    else
        require(pair.Stim1.find(',') == std::string::npos && pair.Stim1 + "," + pair.Stim2 == value,
                "the value splits at its first comma");
}

// Counts beyond what an input of a few kilobytes could fill only add empty pairs, and make a
// run last up to a second; the edge tests load the largest tables instead.
constexpr std::int32_t kMaxFuzzedCount = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same bytes parsed from memory: what loading them from the file must see.
    const ProfileFile file =
        ProfileFile::parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::int32_t count = file.integer("nStim", "nStimuli", 0);
    if (count > kMaxFuzzedCount && count <= kMaxPairCount)
        return -1; // kept out of the corpus

    static const sonmira::fuzz::MemoryFile input;
    input.replace(data, size);
    const LoadResult loaded = loadParameters(input.path());
    const TestParameters& params = loaded.params;

    const bool refused = count < 0 || count > kMaxPairCount;
    require(loaded.problem.has_value() ==
                (refused || loaded.output.problem.has_value() || params.SessionProblem.has_value()),
            "a refused count, or an [Output] or session value that cannot be read, and only "
            "those, is reported");
    require(!refused || loaded.problem->find("nStimuli=") != std::string::npos,
            "a refused count is the problem reported first");
    require(params.NStimuli == (refused ? 0 : count), "an accepted count is the table's size");
    require(params.Pairs.size() == static_cast<std::size_t>(params.NStimuli),
            "the table holds exactly NStimuli pairs");
    checkInteger(file, "nStim", "nStimuli", 0, refused ? count : params.NStimuli);
    checkInteger(file, "Test", "isi", 100, params.Isi);
    checkInteger(file, "Test", "feedback", 0, params.Feedback);
    checkInteger(file, "Test", "repeats", 1, params.Repeats);
    for (std::int32_t i = 0; i < params.NStimuli; ++i)
        checkPair(file, i, params.Pairs[static_cast<std::size_t>(i)]);
    require(params.Seed == file.view("Test", "seed").value_or("") &&
                params.Order == file.view("Test", "order").value_or(""),
            "the seed and order reach the run as written");
    try {
        trialOrderSettings(params);
    } catch (const TrialOrderSettingError&) {
        // START TEST refuses the run with this error; any other would escape its handler.
    }
    return 0;
}
