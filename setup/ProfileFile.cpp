// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileFile.h"

#include "setup/ProfileText.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sys/stat.h>

namespace sonmira::setup {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// CR, LF and CR LF all end a line; a CR LF leaves an empty line behind, which is skipped.
std::size_t lineEnd(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isLineBreak(text[i]))
            return i;
    return std::string_view::npos;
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
    if (const ProfileEncoding encoding = profileEncodingOf(bytes);
        encoding != ProfileEncoding::Bytes)
        return utf8FromUtf16(std::string_view(bytes).substr(2),
                             encoding == ProfileEncoding::Utf16Be);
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
        const ProfileLine line = classifyProfileLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.kind == ProfileLine::Kind::Section)
            current = &file.sectionNamed(line.name);
        else if (line.kind == ProfileLine::Kind::Key && current != nullptr &&
                 current->keys.add(line.name).second)
            current->values.push_back(line.value.substr(0, kMaxValueLength));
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
