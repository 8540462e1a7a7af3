// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace sonmira::setup {

// The grammar of one INI line, shared by the reader and the editor so that what one writes
// the other reads: blanks are spaces and tabs; a blank line or one starting with ";" is
// nothing; "[" opens a section named up to "]"; otherwise the first "=" splits a key from its
// value. A NUL ends a name or a value, blanks around both are dropped, and a value enclosed in
// matching double or single quotes loses them.
struct ProfileLine {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view name;  // the section's or the key's name
    std::string_view value; // a key's value, not yet cut to the reader's limit
};

// `line` without its line break. The names and the value are views into `line`.
ProfileLine classifyProfileLine(std::string_view line);

// A CR, an LF or a CR LF ends a line.
inline bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

enum class ProfileEncoding { Bytes, Utf16Le, Utf16Be };

// The encoding a file's first bytes announce: UTF-16 only with its byte-order mark; 8-bit
// and UTF-8 text are bytes.
ProfileEncoding profileEncodingOf(std::string_view bytes);

// UTF-16 text after its byte-order mark, as UTF-8. A surrogate without its partner becomes
// U+FFFD; an odd last byte is dropped.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian);

// UTF-8 text as UTF-16 bytes of the given order; false when `utf8` is not valid UTF-8.
bool appendUtf16(std::string& bytes, std::string_view utf8, bool bigEndian);

} // namespace sonmira::setup
