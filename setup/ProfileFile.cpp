#include "setup/ProfileFile.h"

#include <fstream>
#include <iterator>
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

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Names and values behave as C strings did in the original reader: a NUL ends them.
std::string_view untilNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> parseHex(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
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

ProfileFile ProfileFile::load(const std::string& path) {
    // Only regular files: a FIFO or device chosen by mistake must not hang or flood the load.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return ProfileFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ProfileFile{};
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(text);
}

ProfileFile ProfileFile::parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    ProfileFile file;
    Section* current = nullptr;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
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
        auto [slot, inserted] =
            current->values.try_emplace(lowerAscii(key), value.substr(0, kMaxValueLength));
        if (inserted)
            current->keyOrder.emplace_back(key);
    }
    return file;
}

ProfileFile::Section& ProfileFile::sectionNamed(std::string_view name) {
    auto [slot, inserted] = m_sectionIndex.try_emplace(lowerAscii(name), m_sections.size());
    if (inserted)
        m_sections.push_back(Section{std::string(name), {}, {}});
    return m_sections[slot->second];
}

const ProfileFile::Section* ProfileFile::find(std::string_view name) const {
    auto slot = m_sectionIndex.find(lowerAscii(name));
    return slot == m_sectionIndex.end() ? nullptr : &m_sections[slot->second];
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
    const Section* found = find(section);
    if (found == nullptr)
        return std::nullopt;
    auto slot = found->values.find(lowerAscii(key));
    if (slot == found->values.end())
        return std::nullopt;
    return slot->second;
}

std::int32_t ProfileFile::integer(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    std::optional<std::string> text = value(section, key);
    if (!text)
        return fallback;
    return parseProfileInteger(*text).value_or(fallback);
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> names;
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    const Section* found = find(section);
    return found == nullptr ? std::vector<std::string>{} : found->keyOrder;
}

} // namespace sonmira::setup
