// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::setup {

// A name that the results file cannot hold: its fields are split at TABs and its lines at CR
// and LF, so such a name would give records of too many fields or lines that read as broken
// trials. Other control characters are refused with them: they are never part of a name
// typed or written on purpose.
struct UnsafeName {
    std::string field; // "the subject name", "the first name of pair 2 (key pair3)"
    char character;
    std::string_view breaks = "the lines of the results file"; // what the character would split
};

// The first character of `name` that the results file cannot hold (C0 controls and DEL).
std::optional<char> recordBreakingCharacter(std::string_view name);

std::optional<UnsafeName> unsafeSubject(const std::string& subject);
// Every such pair name, in pair order, a pair's first name before its second.
std::vector<UnsafeName> unsafePairNames(const std::vector<Pdata>& pairs);

// "the first name of pair 2 (key pair3) holds a TAB (character 9), which would break the
// lines of the results file": what the program and the checker say about it.
std::string unsafeNameText(const UnsafeName& name);

} // namespace sonmira::setup
