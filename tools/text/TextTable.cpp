// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/TextTable.h"

#include "tools/text/FittedText.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sonmira::text {

void TextTable::addRow(std::vector<std::string> cells) {
    // Every row must match the column count, so the width and alignment vectors can be indexed by
    // any cell's column.
    if (cells.size() != m_align.size()) {
        throw std::invalid_argument("table row of " + std::to_string(cells.size()) +
                                    " cells in a table of " + std::to_string(m_align.size()) +
                                    " columns");
    }
    m_rows.push_back(std::move(cells));
}

// Each column is as wide as its widest cell in UTF-8 characters; in a table without rows every
// width is 0.
std::vector<std::size_t> TextTable::naturalWidths() const {
    std::vector<std::size_t> widths(m_align.size(), 0);
    for (const auto& row : m_rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    }
    return widths;
}

void TextTable::write(std::ostream& out, std::string_view indent) const {
    writeRows(out, naturalWidths(), indent);
}

void TextTable::writeFitted(std::ostream& out, std::size_t width, std::string_view indent) const {
    std::vector<std::size_t> widths = naturalWidths();
    const auto lineWidth = [&] {
        // The total is the indent, plus two blanks between each pair of adjacent columns, plus the
        // widths. An indent of 2 and widths 5, 10 and 3 give 2 + 4 + 18 = 24.
        std::size_t total = displayWidth(indent) + 2 * (widths.empty() ? 0 : widths.size() - 1);
        for (const std::size_t column : widths) {
            total += column;
        }
        return total;
    };
    // The widest blank-separated word in each column. Runs of blanks yield empty words of width 0,
    // which never raise the maximum.
    std::vector<std::size_t> longestWord(widths.size(), 0);
    for (const auto& row : m_rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            std::string_view cell = row[column];
            while (!cell.empty()) {
                const std::size_t end = std::min(cell.find(' '), cell.size());
                longestWord[column] =
                    std::max(longestWord[column], displayWidth(cell.substr(0, end)));
                cell.remove_prefix(std::min(end + 1, cell.size()));
            }
        }
    }
    // One character at a time off the widest column that may still give one: first down to
    // its longest word, so that cells wrap at blanks (a format's description, not a file
    // name), and only then inside words, down to kNarrowestColumn.
    for (const bool insideWords : {false, true}) {
        // Each step lowers the total by exactly one. With width 20 and widths {10, 10}, column 0
        // drops to 9 (the first wins a tie), then column 1 drops to 9 and the total is 20. When no
        // column is above its floor, the loop stops and the table stays wider than width.
        for (std::size_t total = lineWidth(); total > width; --total) {
            std::size_t widest = widths.size();
            for (std::size_t column = 0; column < widths.size(); ++column) {
                const std::size_t floor = insideWords
                                              ? kNarrowestColumn
                                              : std::max(kNarrowestColumn, longestWord[column]);
                if (widths[column] > floor &&
                    (widest == widths.size() || widths[column] > widths[widest]))
                    widest = column;
            }
            if (widest == widths.size()) {
                break;
            }
            --widths[widest];
        }
    }
    writeRows(out, widths, indent);
}

void TextTable::writeRows(std::ostream& out, const std::vector<std::size_t>& widths,
                          std::string_view indent) const {
    for (const auto& row : m_rows) {
        std::vector<std::vector<std::string>> cells;
        std::size_t height = 1;
        for (std::size_t column = 0; column < row.size(); ++column) {
            // Cells that fit are kept whole, and only cells of a narrowed column are wrapped; so
            // no cell here is wider than its column and the padding below cannot go negative.
            cells.push_back(displayWidth(row[column]) <= widths[column]
                                ? std::vector<std::string>{row[column]}
                                : wrapText(row[column], widths[column]));
            // The row spans as many lines as its most-wrapped cell.
            height = std::max(height, cells.back().size());
        }
        for (std::size_t part = 0; part < height; ++part) {
            std::string line(indent);
            for (std::size_t column = 0; column < row.size(); ++column) {
                // Cells with fewer lines than the row leave those later lines empty.
                const std::string& cell =
                    part < cells[column].size() ? cells[column][part] : std::string();
                const std::string padding(widths[column] - displayWidth(cell), ' ');
                if (column > 0) {
                    line += "  ";
                }
                line += m_align[column] == Align::Right ? padding + cell : cell + padding;
            }
            // Empty cells at the end of a row would leave blanks at the end of the line.
            line.erase(line.find_last_not_of(' ') + 1);
            out << line << '\n';
        }
    }
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so the two-byte "é" counts as 1.
std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// fixed(3.14159, 2) gives "3.14".
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace sonmira::text
