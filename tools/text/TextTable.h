// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::text {

enum class Align { Left, Right };

// Plain text columns, each as wide as its widest cell, two blanks apart. Widths count UTF-8
// characters, so names with accents line up in a UTF-8 terminal.
class TextTable {
public:
    explicit TextTable(std::vector<Align> columns) : m_align(std::move(columns)) {}

    // Throws std::invalid_argument when the row has a different number of cells.
    void addRow(std::vector<std::string> cells);
    void write(std::ostream& out, std::string_view indent = {}) const;
    // The same within `width` characters a line: when the table is wider, its widest columns
    // are narrowed, down to kNarrowestColumn at the least, and their cells wrapped onto
    // further lines of the row (fitLine's rules: at blanks, inside a word only when needed).
    void writeFitted(std::ostream& out, std::size_t width, std::string_view indent = {}) const;

    static constexpr std::size_t kNarrowestColumn = 8;

private:
    std::vector<std::size_t> naturalWidths() const;
    void writeRows(std::ostream& out, const std::vector<std::size_t>& widths,
                   std::string_view indent) const;

    std::vector<Align> m_align;
    std::vector<std::vector<std::string>> m_rows;
};

// Number of characters of UTF-8 text (continuation bytes are not counted).
std::size_t displayWidth(std::string_view text);

// `value` with `decimals` digits after the point, as printf's %.*f.
std::string fixed(double value, int decimals);

} // namespace sonmira::text
