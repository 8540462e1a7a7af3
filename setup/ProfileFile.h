// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/CaselessIndex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::setup {

// An INI file read the way long-standing parameter files expect: section and key names match
// without regard to ASCII case, blanks around names and values are dropped, a value enclosed
// in matching double or single quotes loses them, values are cut to 2047 characters, lines
// starting with ";" are comments, and of duplicate keys the first wins. The text is taken as
// it is, 8-bit or UTF-8; UTF-16 of either byte order with a byte-order mark is read as UTF-8.
// The line grammar is ProfileText's, which ProfileEditor writes by.
// The file is read and parsed once; look-ups never touch the disk. Names and values are views
// of the file's text, which the object and its copies share, so a table of a million pairs
// costs no copy per entry.
class ProfileFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    // Reads `path`. A missing, unreadable or non-regular file reads as an empty file.
    static ProfileFile load(const std::string& path);
    static ProfileFile parse(std::string text);

    // The value of `key` in `section`: valid while this object or a copy of it lives.
    std::optional<std::string_view> view(std::string_view section, std::string_view key) const;
    // The value as an integer (decimal, or "$", "x", "0x" hexadecimal taken as signed 32 bits);
    // `fallback` when the key is absent or its value is not such a number.
    std::int32_t integer(std::string_view section, std::string_view key,
                         std::int32_t fallback) const;

    // Names as written in the file, in file order, each once.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Calls `visit(key, value)` for every key of `section` in file order, with the value the
    // look-ups give (the first); for reading a large section without a look-up per key.
    template <typename Visit> void forEachValue(std::string_view section, Visit visit) const {
        if (const Section* found = find(section))
            for (std::size_t i = 0; i < found->values.size(); ++i)
                visit(found->keys.names()[i], found->values[i]);
    }

private:
    struct Section {
        std::string_view name;
        CaselessIndex keys;
        std::vector<std::string_view> values; // by the key's position
    };

    Section& sectionNamed(std::string_view name);
    const Section* find(std::string_view name) const;

    std::shared_ptr<const std::string> m_text;
    std::vector<Section> m_sections; // by the name's position
    CaselessIndex m_sectionIndex;
};

// A file's bytes as the reader takes them: UTF-16 of either byte order with a byte-order mark
// becomes UTF-8; anything else stays as it is.
std::string profileText(std::string bytes);

// The integer rules of ProfileFile::integer applied to one value; nullopt when it is none.
std::optional<std::int32_t> parseProfileInteger(std::string_view text);

} // namespace sonmira::setup
