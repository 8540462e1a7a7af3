// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/PairNames.h"

#include "setup/ProfileFile.h"
#include "setup/RecordSafeNames.h"

namespace sonmira::pairs {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

} // namespace

// Both paths are resolved against workingFolder and normalised. A sound inside `folder` is written
// relative to it with forward slashes: working "/w", folder "exp" and sound "exp/a/b.wav" give
// "a/b.wav".
std::string writtenName(const std::filesystem::path& sound, const std::filesystem::path& folder,
                        const std::filesystem::path& workingFolder) {
    const std::filesystem::path absolute = (workingFolder / sound).lexically_normal();
    const std::filesystem::path relative =
        absolute.lexically_relative((workingFolder / folder).lexically_normal());
    // lexically_relative returns an empty path when the roots differ, a first step of ".." when
    // the sound lies outside the folder, and "." when it is the folder itself. In each of these
    // cases the whole resolved path is returned instead: "other/c.wav" gives "/w/other/c.wav".
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") {
        return relative.generic_string();
    }
    return absolute.string();
}

// The checks run in order and the first problem found is the one returned.
std::optional<std::string> nameProblem(std::string_view name, bool usedFirst) {
    if (name.empty()) {
        return "an empty name";
    }
    if (setup::recordBreakingCharacter(name)) {
        return "the name holds a control character (a line break, TAB or other byte below 32)";
    }
    if (isBlank(name.front()) || isBlank(name.back())) {
        return "the name begins or ends with a blank, which the program drops";
    }
    // A comma is a problem only in the first name, because the split at the first comma leaves any
    // later commas to the second name.
    if (usedFirst && name.find(',') != std::string_view::npos) {
        return "the name holds a comma, and the program splits a pair at its first comma";
    }
    return std::nullopt;
}

std::optional<std::string> pairValueProblem(std::string_view stim1, std::string_view stim2) {
    // The value is measured as the two names joined by one comma, so two names of 10 characters
    // make a value of 21.
    if (stim1.size() + 1 + stim2.size() > setup::ProfileFile::kMaxValueLength) {
        return "the pair's value is longer than the " +
               std::to_string(setup::ProfileFile::kMaxValueLength) +
               " characters the program reads";
    }
    // A first name that opens with ' or " and a second name that closes with the same character
    // are rejected together; a quote at only one end passes.
    if (!stim1.empty() && !stim2.empty() && isQuote(stim1.front()) &&
        stim2.back() == stim1.front()) {
        return "the pair's value begins and ends with the same quote, which the program drops";
    }
    return std::nullopt;
}

} // namespace sonmira::pairs
