// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/RecordSafeNames.h"

namespace sonmira::setup {
namespace {

// Builds the wording for a refused character, with its code taken as an unsigned byte so that
// every value reads from 0 to 255. TAB, LF and CR get their own names, and any other C0 control or
// DEL falls to the default. For example, DEL gives "a control character (character 127)".
std::string characterText(char c) {
    const std::string code = "character " + std::to_string(static_cast<unsigned char>(c));
    switch (c) {
    case '\t':
        return "a TAB (" + code + ")";
    case '\n':
        return "a line feed (LF, " + code + ")";
    case '\r':
        return "a carriage return (CR, " + code + ")";
    default:
        return "a control character (" + code + ")";
    }
}

} // namespace

// The scan stops at the first byte below 0x20 or equal to 0x7F. Bytes from 0x80 up, as in UTF-8 or
// other multibyte names, pass because of the unsigned cast. An empty name gives none.
std::optional<char> recordBreakingCharacter(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return c;
    return std::nullopt;
}

std::optional<UnsafeName> unsafeSubject(const std::string& subject) {
    if (const std::optional<char> c = recordBreakingCharacter(subject))
        return UnsafeName{"the subject name", *c};
    return std::nullopt;
}

std::vector<UnsafeName> unsafePairNames(const std::vector<Pdata>& pairs) {
    std::vector<UnsafeName> unsafe;
    for (const Pdata& pair : pairs) {
        // The label gives both the 0-based Index and Index + 1: Index 2 reads "of pair 2 (key
        // pair3)".
        const std::string where = " of pair " + std::to_string(pair.Index) + " (key pair" +
                                  std::to_string(pair.Index + 1) + ")";
        // Each name is checked on its own, so one pair can add two entries, its first name before
        // its second.
        if (const std::optional<char> c = recordBreakingCharacter(pair.Stim1))
            unsafe.push_back({"the first name" + where, *c});
        if (const std::optional<char> c = recordBreakingCharacter(pair.Stim2))
            unsafe.push_back({"the second name" + where, *c});
    }
    return unsafe;
}

std::string unsafeNameText(const UnsafeName& name) {
    // `breaks` keeps its default unless the caller sets it, as the timing-log check does.
    return name.field + " holds " + characterText(name.character) + ", which would break " +
           std::string(name.breaks);
}

} // namespace sonmira::setup
