// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/ProfileText.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sonmira::setup {

// A file the editor cannot change losslessly, or a value ProfileFile would not read back.
class ProfileEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Edits an INI file the way a careful hand would, for ProfileFile to read: it sets keys and
// keeps every other byte, the line ends and the encoding (8-bit or UTF-8, with or without a
// byte-order mark, and UTF-16 of either byte order with its mark). A key already there (the
// first, which the reader takes) keeps its name, blanks and quotes, and only its value
// changes; a missing key is added after the last line of the first section of that name, a
// missing section at the end of the file, with the line break the file uses.
class ProfileEditor {
public:
    // Throws ProfileEditError for UTF-16 with an odd number of bytes.
    explicit ProfileEditor(std::string bytes);

    // Gives `key` in `section` (ASCII names) the UTF-8 `value`. Throws ProfileEditError, and
    // changes nothing, when the file would then not read back `value` there: a line break or
    // NUL in it, blanks at its ends, or not UTF-8 in a UTF-16 file.
    void set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& bytes() const { return m_bytes; }

private:
    // The file as one character per code unit, ASCII as itself and anything else as a byte
    // the grammar gives no meaning, so that positions in it are positions of units.
    std::string unitText() const;
    // The unit where the first line starts, after the byte-order marks the reader skips.
    std::size_t firstLineStart() const;
    // `text` in the file's encoding.
    std::string encoded(std::string_view text) const;
    std::size_t unitSize() const { return m_encoding == ProfileEncoding::Bytes ? 1 : 2; }

    std::string m_bytes;
    ProfileEncoding m_encoding;
};

} // namespace sonmira::setup
