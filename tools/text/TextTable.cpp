// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sonmira::text {

void TextTable::addRow(std::vector<std::string> cells) {
    if (cells.size() != m_align.size()) {
        throw std::invalid_argument("table row of " + std::to_string(cells.size()) +
                                    " cells in a table of " + std::to_string(m_align.size()) +
                                    " columns");
    }
    m_rows.push_back(std::move(cells));
}

void TextTable::write(std::ostream& out, std::string_view indent) const {
    std::vector<std::size_t> widths(m_align.size(), 0);
    for (const auto& row : m_rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    }
    for (const auto& row : m_rows) {
        std::string line(indent);
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string padding(widths[column] - displayWidth(row[column]), ' ');
            const bool last = column + 1 == row.size();
            if (column > 0) {
                line += "  ";
            }
            if (m_align[column] == Align::Right) {
                line += padding + row[column];
            } else {
                line += last ? row[column] : row[column] + padding;
            }
        }
        // Empty cells at the end of a row would leave blanks at the end of the line.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

std::size_t displayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace sonmira::text
