// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileText.h"

#include <cstdint>

namespace sonmira::setup {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only a matching pair of quotes at both ends is removed. "'a\"" stays as it is, and so does a
// lone quote, since it is shorter than 2.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// INI readers take names and values as C strings, and a file must mean the same to each.
std::string_view untilNul(std::string_view text) {
    // Without a NUL, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

// Encodes one code point in 1 to 4 bytes. For example, 0xE9 gives 0xC0|3 = C3, then 0x80|0x29 =
// A9.
void appendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// With bigEndian the high byte goes first; otherwise the low byte does.
void appendUnit(std::string& bytes, std::uint32_t unit, bool bigEndian) {
    const auto high = static_cast<char>(unit >> 8 & 0xFF);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

} // namespace

ProfileLine classifyProfileLine(std::string_view line) {
    // Blanks are trimmed first, so indented headers and comments are recognised.
    line = trimBlanks(line);
    ProfileLine read;
    if (line.empty() || line.front() == ';')
        return read;
    if (line.front() == '[') {
        // Without a ']' the rest of the line is the name, so "[Test" names Test. Text after ']' is
        // ignored.
        const std::size_t close = line.find(']');
        read.kind = ProfileLine::Kind::Section;
        read.name = trimBlanks(untilNul(
            line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
        return read;
    }
    const std::size_t equals = line.find('=');
    // A line with no '=' is returned with the same kind as a blank line or a comment.
    if (equals == std::string_view::npos)
        return read;
    read.kind = ProfileLine::Kind::Key;
    // The name ends at the first '=', so "a=b=c" gives name "a" and value "b=c".
    read.name = trimBlanks(untilNul(line.substr(0, equals)));
    // The NUL cut comes first, then blanks are trimmed, then quotes are removed. So blanks inside
    // quotes stay: "' x '" gives " x ".
    read.value = unquote(trimBlanks(untilNul(line.substr(equals + 1))));
    return read;
}

ProfileEncoding profileEncodingOf(std::string_view bytes) {
    // What a Windows editor saves as "Unicode": the platform's own profile reader reads it, so
    // experiments made there must load unchanged. Without a mark it stays unreadable, as there.
    if (bytes.starts_with("\xFF\xFE"))
        return ProfileEncoding::Utf16Le;
    if (bytes.starts_with("\xFE\xFF"))
        return ProfileEncoding::Utf16Be;
    return ProfileEncoding::Bytes;
}

std::string utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    // Builds one 16-bit unit from two bytes in the given order.
    const auto unit = [&](std::size_t at) -> std::uint32_t {
        const std::uint32_t first = static_cast<unsigned char>(bytes[at]);
        const std::uint32_t second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    const auto isHigh = [](std::uint32_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto isLow = [](std::uint32_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::string text;
    text.reserve(bytes.size());
    // A trailing odd byte is dropped.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        // A high surrogate followed by a low one forms one code point. For example, D83D then DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (isHigh(code) && at + 3 < bytes.size() && isLow(unit(at + 2))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (isHigh(code) || isLow(code)) {
            // A surrogate without its partner becomes U+FFFD.
            code = 0xFFFD;
        }
        appendUtf8(text, code);
    }
    return text;
}

bool appendUtf16(std::string& bytes, std::string_view utf8, bool bigEndian) {
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte fixes the length. Continuation bytes, C0, C1 and F5 or above give 0 and
        // are rejected.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || at + length > utf8.size())
            return false;
        // The mask keeps the payload bits of the lead: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
        // 4.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[at + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
        // surrogate code points.
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        if (code >= 0x10000) {
            // For 0x1F600: minus 0x10000 is 0xF600; its top ten bits give D83D and its low ten
            // bits give DE00.
            appendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
            appendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian);
        } else {
            appendUnit(bytes, code, bigEndian);
        }
        at += length;
    }
    return true;
}

} // namespace sonmira::setup
