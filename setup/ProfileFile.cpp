// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileFile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sys/stat.h>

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

// CR, LF and CR LF all end a line; a CR LF leaves an empty line behind, which is skipped.
std::size_t lineEnd(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r')
            return i;
    return std::string_view::npos;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A NUL ends a name or a value: INI readers take them as C strings, and a file must mean
// the same to each of them.
std::string_view untilNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// The whole of `text` as a number of type Number in `base`, or nothing.
template <typename Number> std::optional<Number> wholeNumber(std::string_view text, int base) {
    Number value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, base);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Up to 32 bits of hexadecimal, read as the signed number with those bits.
std::optional<std::int32_t> parseHex(std::string_view digits) {
    const std::optional<std::uint32_t> bits = wholeNumber<std::uint32_t>(digits, 16);
    if (!bits)
        return std::nullopt;
    return static_cast<std::int32_t>(*bits);
}

std::optional<std::int32_t> parseDecimal(std::string_view text) {
    // from_chars takes a minus sign but not a plus; a plus before a minus is no number.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    return wholeNumber<std::int32_t>(text, 10);
}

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

// UTF-16 text after its byte-order mark, as UTF-8. A surrogate without its partner becomes
// U+FFFD; an odd last byte is dropped.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](std::size_t at) -> std::uint32_t {
        const std::uint32_t first = static_cast<unsigned char>(bytes[at]);
        const std::uint32_t second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    const auto isHigh = [](std::uint32_t u) { return u >= 0xD800 && u < 0xDC00; };
    const auto isLow = [](std::uint32_t u) { return u >= 0xDC00 && u < 0xE000; };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        if (isHigh(code) && at + 3 < bytes.size() && isLow(unit(at + 2))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (isHigh(code) || isLow(code)) {
            code = 0xFFFD;
        }
        appendUtf8(text, code);
    }
    return text;
}

} // namespace

std::optional<std::int32_t> parseProfileInteger(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    if (text.starts_with("0x") || text.starts_with("0X"))
        return parseHex(text.substr(2));
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return parseHex(text.substr(1));
    return parseDecimal(text);
}

std::string profileText(std::string bytes) {
    // What a Windows editor saves as "Unicode": the platform's own profile reader reads it, so
    // experiments made there must load unchanged. Without a mark it stays unreadable, as there.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return utf8FromUtf16(std::string_view(bytes).substr(2), bytes.front() == '\xFE');
    return bytes;
}

ProfileFile ProfileFile::load(const std::string& path) {
    // Only regular files: a FIFO or device chosen by mistake must not hang or flood the load.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return ProfileFile{};
    std::ifstream in(path, std::ios::binary);
    // Read at the size stat gave; a file that shrank since reads as what is left.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
        text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return parse(std::move(text));
}

ProfileFile ProfileFile::parse(std::string source) {
    ProfileFile file;
    file.m_text = std::make_shared<const std::string>(profileText(std::move(source)));
    std::string_view text = *file.m_text;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    Section* current = nullptr;
    while (!text.empty()) {
        std::size_t end = lineEnd(text);
        std::string_view line = trimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            std::string_view name =
                line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
            current = &file.sectionNamed(trimBlanks(untilNul(name)));
            continue;
        }
        std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        std::string_view key = trimBlanks(untilNul(line.substr(0, equals)));
        std::string_view value = unquote(trimBlanks(untilNul(line.substr(equals + 1))));
        if (current->keys.add(key).second)
            current->values.push_back(value.substr(0, kMaxValueLength));
    }
    return file;
}

ProfileFile::Section& ProfileFile::sectionNamed(std::string_view name) {
    auto [position, added] = m_sectionIndex.add(name);
    if (added)
        m_sections.push_back(Section{name, {}, {}});
    return m_sections[position];
}

const ProfileFile::Section* ProfileFile::find(std::string_view name) const {
    const std::optional<std::size_t> position = m_sectionIndex.find(name);
    return position ? &m_sections[*position] : nullptr;
}

std::optional<std::string_view> ProfileFile::view(std::string_view section,
                                                  std::string_view key) const {
    const Section* found = find(section);
    if (found == nullptr)
        return std::nullopt;
    const std::optional<std::size_t> position = found->keys.find(key);
    if (!position)
        return std::nullopt;
    return found->values[*position];
}

std::int32_t ProfileFile::integer(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    std::optional<std::string_view> text = view(section, key);
    if (!text)
        return fallback;
    return parseProfileInteger(*text).value_or(fallback);
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> names;
    for (const Section& section : m_sections)
        names.emplace_back(section.name);
    return names;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    const Section* found = find(section);
    if (found == nullptr)
        return {};
    return {found->keys.names().begin(), found->keys.names().end()};
}

} // namespace sonmira::setup
