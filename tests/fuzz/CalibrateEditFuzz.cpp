// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a parameter file that sonmira-calibrate writes its three keys into.
// Besides crashes and sanitizer reports it stops when the edit breaks its promise: no byte
// outside the values it writes changes (lines are only added, and an edited line keeps all
// but its whole value), the file reads back the values; or else the file is refused
// untouched, which only uneven UTF-16 may be.
#include "setup/ProfileEditor.h"
#include "setup/ProfileFile.h"
#include "tests/fuzz/Promise.h"
#include "tools/calibrate/OutputKeysWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace sonmira;

using sonmira::fuzz::require;

const calibrate::OutputKeyValues kValues{"othersink", "42", "71.5"};

// The file as code units, bytes or UTF-16 units, independently of the editor's own reading.
using Units = std::vector<std::uint32_t>;

Units unitsOf(const std::string& bytes, bool utf16, bool bigEndian) {
    Units units;
    if (!utf16) {
        for (char c : bytes)
            units.push_back(static_cast<unsigned char>(c));
        return units;
    }
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t first = static_cast<unsigned char>(bytes[at]);
        const std::uint32_t second = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return units;
}

Units unitsOf(const std::string& ascii) {
    return Units(ascii.begin(), ascii.end());
}

// Lines and line breaks, each break unit a token of its own.
std::vector<Units> tokensOf(const Units& units, std::size_t from) {
    std::vector<Units> tokens;
    for (std::size_t at = from; at < units.size();) {
        if (units[at] == '\r' || units[at] == '\n') {
            tokens.push_back({units[at++]});
            continue;
        }
        std::size_t end = at;
        while (end < units.size() && units[end] != '\r' && units[end] != '\n')
            ++end;
        tokens.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(at),
                            units.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return tokens;
}

std::vector<Units> keyLines() {
    return {unitsOf("device=" + kValues.device), unitsOf("volume=" + kValues.volume),
            unitsOf("level=" + kValues.level)};
}

bool isAdded(const Units& token) {
    if (token == Units{'\r'} || token == Units{'\n'} || token == unitsOf("[Output]"))
        return true;
    for (const Units& line : keyLines())
        if (token == line)
            return true;
    return false;
}

bool isBlank(std::uint32_t unit) {
    return unit == ' ' || unit == '\t';
}

bool isQuote(std::uint32_t unit) {
    return unit == '"' || unit == '\'';
}

// Whether `before[a, b)` is the whole value the reader takes from a line whose "=" is at
// `equals`: after the "=" and its blanks, inside a pair of quotes if there is one, and before
// the blanks, or the NUL, that end it.
bool isWholeValue(const Units& line, std::size_t equals, std::size_t a, std::size_t b) {
    std::size_t from = equals + 1;
    while (from < a && isBlank(line[from]))
        ++from;
    const bool quoted = from + 1 == a && isQuote(line[from]);
    if (from != a && !quoted)
        return false;
    for (std::size_t i = a; i < b; ++i)
        if (line[i] == 0)
            return false;
    if (!quoted && a < b && (isBlank(line[a]) || isBlank(line[b - 1])))
        return false; // blanks the reader drops; inside quotes they are the value's
    if (!quoted && b - a >= 2 && isQuote(line[a]) && line[b - 1] == line[a])
        return false; // quotes the reader drops
    std::size_t rest = b;
    if (quoted) {
        if (rest == line.size() || line[rest] != line[a - 1])
            return false;
        ++rest;
    }
    while (rest < line.size() && isBlank(line[rest]))
        ++rest;
    return rest == line.size() || line[rest] == 0;
}

// Whether `after` is `before` with the whole of its value replaced by one of the values
// written: before[0, a) value before[b, end).
bool isValueEdit(const Units& before, const Units& after) {
    std::size_t equals = 0;
    while (equals < before.size() && before[equals] != '=')
        ++equals;
    if (equals == before.size())
        return false;
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common])
        ++common;
    for (const std::string& text : {kValues.device, kValues.volume, kValues.level}) {
        const Units value = unitsOf(text);
        for (std::size_t a = equals + 1; a <= common && a + value.size() <= after.size(); ++a) {
            const std::size_t rest = after.size() - a - value.size();
            if (rest > before.size() - a || !isWholeValue(before, equals, a, before.size() - rest))
                continue;
            if (std::equal(value.begin(), value.end(),
                           after.begin() + static_cast<std::ptrdiff_t>(a)) &&
                std::equal(after.end() - static_cast<std::ptrdiff_t>(rest), after.end(),
                           before.end() - static_cast<std::ptrdiff_t>(rest)))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string before(reinterpret_cast<const char*>(data), size);
    const bool utf16 = before.starts_with("\xFF\xFE") || before.starts_with("\xFE\xFF");
    std::string after;
    try {
        after = calibrate::withOutputKeys(before, kValues);
    } catch (const setup::ProfileEditError&) {
        require(utf16 && size % 2 != 0, "only uneven UTF-16 is refused");
        return 0;
    }
    require(!(utf16 && size % 2 != 0), "uneven UTF-16 is refused");

    const setup::ProfileFile read = setup::ProfileFile::parse(after);
    require(read.view("Output", "device") == kValues.device &&
                read.view("Output", "volume") == kValues.volume &&
                read.view("Output", "level") == kValues.level,
            "the file reads back the values written");

    // The marks the reader skips stay where they are, before the first line.
    const bool bigEndian = before.starts_with("\xFE\xFF");
    const Units old = unitsOf(before, utf16, bigEndian);
    const Units now = unitsOf(after, utf16, bigEndian);
    std::size_t marks = 0;
    if (utf16)
        marks = old.size() > 1 && old[1] == 0xFEFF ? 2 : 1;
    else if (before.starts_with("\xEF\xBB\xBF"))
        marks = 3;
    require(std::equal(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(marks), now.begin()),
            "the byte-order marks are kept");

    const std::vector<Units> oldTokens = tokensOf(old, marks);
    std::size_t next = 0;
    int edited = 0;
    for (const Units& token : tokensOf(now, marks)) {
        if (next < oldTokens.size() && token == oldTokens[next]) {
            ++next;
        } else if (next < oldTokens.size() && isValueEdit(oldTokens[next], token)) {
            ++next;
            ++edited;
        } else {
            require(isAdded(token), "a line that was not there is one the edit adds");
        }
    }
    require(next == oldTokens.size(), "every line is kept, edited only in its value");
    require(edited <= 3, "at most the three keys' lines are edited");
    return 0;
}
