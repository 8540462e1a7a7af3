#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sonmira::setup {

// An INI file read the way long-standing parameter files expect: section and key names match
// without regard to ASCII case, blanks around names and values are dropped, a value enclosed
// in matching double or single quotes loses them, values are cut to 2047 characters, lines
// starting with ";" are comments, and of duplicate keys the first wins. The file is read and
// parsed once; look-ups never touch the disk.
class ProfileFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    // Reads `path`. A missing, unreadable or non-regular file reads as an empty file.
    static ProfileFile load(const std::string& path);
    static ProfileFile parse(std::string_view text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The value as an integer (decimal, or "$", "x", "0x" hexadecimal taken as signed 32 bits);
    // `fallback` when the key is absent or its value is not such a number.
    std::int32_t integer(std::string_view section, std::string_view key,
                         std::int32_t fallback) const;

    // Names as written in the file, in file order, each once.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::string> keyOrder;
        std::unordered_map<std::string, std::string> values; // by lower-case key
    };

    Section& sectionNamed(std::string_view name);
    const Section* find(std::string_view name) const;

    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // by lower-case name
};

// The integer rules of ProfileFile::integer applied to one value; nullopt when it is none.
std::optional<std::int32_t> parseProfileInteger(std::string_view text);

} // namespace sonmira::setup
