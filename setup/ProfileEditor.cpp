// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ProfileEditor.h"

#include "setup/AsciiCase.h"
#include "setup/ProfileFile.h"

#include <algorithm>
#include <optional>

namespace sonmira::setup {
namespace {

// Stands for every non-ASCII unit in unitText. It is above 0x7F, so it never equals any ASCII
// character the line grammar tests for.
constexpr char kOtherUnit = '\x80';

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct Line {
    std::string_view text; // without its break
    std::size_t next;      // where the next line starts
};

// A line ends at its first line break. A CR LF counts as one break of two units, so next skips
// both. A last line without a break gets next equal to the size.
Line lineAt(std::string_view units, std::size_t from) {
    std::size_t end = from;
    while (end < units.size() && !isLineBreak(units[end]))
        ++end;
    std::size_t next = end;
    if (next < units.size())
        next += units.compare(next, 2, "\r\n") == 0 ? std::size_t{2} : std::size_t{1};
    return {units.substr(from, end - from), next};
}

// The file's first line break, or LF in a file without one.
std::string_view lineBreakOf(std::string_view units) {
    // For "a\r\nb" this gives "\r\n"; for "a\rb\n" it gives "\r", because only the first break
    // counts.
    const std::size_t at = units.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return "\n";
    return units.substr(at, units.compare(at, 2, "\r\n") == 0 ? 2 : 1);
}

} // namespace

ProfileEditor::ProfileEditor(std::string bytes)
    : m_bytes(std::move(bytes)), m_encoding(profileEncodingOf(m_bytes)) {
    // UTF-16 must be whole two-byte units, or unit positions could not map back to byte offsets.
    if (m_encoding != ProfileEncoding::Bytes && m_bytes.size() % 2 != 0)
        throw ProfileEditError("it is UTF-16 with an odd number of bytes");
}

std::string ProfileEditor::unitText() const {
    if (m_encoding == ProfileEncoding::Bytes)
        return m_bytes;
    const bool bigEndian = m_encoding == ProfileEncoding::Utf16Be;
    std::string units;
    units.reserve(m_bytes.size() / 2);
    // One char per two-byte unit, so unit position times 2 is the byte offset. For example,
    // little-endian "[\0" gives high 0 and low '[', which is '['.
    for (std::size_t at = 0; at + 1 < m_bytes.size(); at += 2) {
        const auto high = static_cast<unsigned char>(m_bytes[bigEndian ? at : at + 1]);
        const auto low = static_cast<unsigned char>(m_bytes[bigEndian ? at + 1 : at]);
        // Non-ASCII units, surrogates included, become kOtherUnit one for one, so positions stay
        // aligned.
        units += high == 0 && low < 0x80 ? static_cast<char>(low) : kOtherUnit;
    }
    return units;
}

std::size_t ProfileEditor::firstLineStart() const {
    if (m_encoding == ProfileEncoding::Bytes)
        return m_bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // A second mark after the first reads as UTF-8's, which the reader skips too.
    return m_bytes.size() >= 4 && m_bytes.compare(2, 2, m_bytes, 0, 2) == 0 ? 2 : 1;
}

std::string ProfileEditor::encoded(std::string_view text) const {
    if (m_encoding == ProfileEncoding::Bytes)
        return std::string(text);
    std::string bytes;
    // appendUtf16 rejects bytes that are not well-formed UTF-8. The throw comes before m_bytes is
    // touched.
    if (!appendUtf16(bytes, text, m_encoding == ProfileEncoding::Utf16Be))
        throw ProfileEditError("\"" + std::string(text) + "\" is not UTF-8 text");
    return bytes;
}

void ProfileEditor::set(std::string_view section, std::string_view key, std::string_view value) {
    // ASCII names are one unit per character in unitText, so they can be compared with the unit
    // lines. Note that this throws invalid_argument, not ProfileEditError.
    if (!isAscii(section) || !isAscii(key))
        throw std::invalid_argument("ProfileEditor::set takes ASCII names");
    const std::string units = unitText();
    const std::string_view all = units;
    const std::size_t start = firstLineStart();

    // The reader merges sections of one name and takes the first of a key's lines.
    std::optional<std::size_t> insertAt; // after the last line of the section's first block
    bool inSection = false;
    bool inFirstBlock = false;
    std::optional<std::pair<std::size_t, std::size_t>> valueSpan;
    // The scan stops at the first matching key, because that is the one the reader takes.
    for (std::size_t at = start; at < all.size() && !valueSpan;) {
        const Line line = lineAt(all, at);
        const ProfileLine read = classifyProfileLine(line.text);
        if (read.kind == ProfileLine::Kind::Section) {
            // Every header resets inSection. inFirstBlock can only be true before insertAt is set,
            // so later blocks of the same name never move the insertion point.
            inSection = equalIgnoringAsciiCase(read.name, section);
            inFirstBlock = inSection && !insertAt;
        } else if (read.kind == ProfileLine::Kind::Key && inSection &&
                   equalIgnoringAsciiCase(read.name, key)) {
            // read.value points into all, so the pointer difference is its unit position.
            // Surrounding blanks and quotes fall outside the span and stay as written.
            valueSpan.emplace(static_cast<std::size_t>(read.value.data() - all.data()),
                              read.value.size());
        }
        // Only non-blank lines, comments included, move insertAt. The header itself counts, so a
        // block that is only a header inserts right after it. Trailing blank lines stay below the
        // new key.
        if (inFirstBlock && line.text.find_first_not_of(" \t") != std::string_view::npos)
            insertAt = line.next;
        at = line.next;
    }

    std::string edited = m_bytes;
    const std::size_t unit = unitSize();
    if (valueSpan) {
        // Unit positions times the unit size give byte offsets in m_bytes.
        edited.replace(valueSpan->first * unit, valueSpan->second * unit, encoded(value));
    } else {
        const std::string_view lineBreak = lineBreakOf(all.substr(start));
        std::string added;
        const std::size_t at = insertAt.value_or(all.size());
        // When the last line has no break, one is added first so the new line does not join it.
        if (at == all.size() && all.size() > start && !isLineBreak(all.back()))
            added += lineBreak;
        // No block of this section exists, so a header is written at the end of the file.
        if (!insertAt)
            added += "[" + std::string(section) + "]" + std::string(lineBreak);
        added += std::string(key) + "=";
        edited.insert(at * unit, encoded(added) + encoded(value) + encoded(lineBreak));
    }
    // The edit is checked by reading the edited bytes back. For example, " a" reads back as "a"
    // and "'x'" as "x", so both throw and m_bytes stays unchanged.
    if (ProfileFile::parse(edited).view(section, key) != value)
        throw ProfileEditError(std::string(key) + "=" + std::string(value) +
                               " would not read back as written");
    // The edit is only committed after the read-back check passes.
    m_bytes = std::move(edited);
}

} // namespace sonmira::setup
