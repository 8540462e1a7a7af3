// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/TextTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace sonmira::text {
namespace {

// é takes two bytes in UTF-8 but one character, so "café" and "ab" both pad to four characters,
// "1" is right-aligned to the width of "10", the columns are two blanks apart and the last column
// is not padded.
TEST(TextTable, AlignsColumnsByCharactersNotBytes) {
    TextTable table({Align::Right, Align::Left, Align::Left});
    table.addRow({"1", "caf\xC3\xA9", "x"});
    table.addRow({"10", "ab", "yy"});
    std::ostringstream out;
    table.write(out, "> ");
    EXPECT_EQ(out.str(), ">  1  caf\xC3\xA9  x\n"
                         "> 10  ab    yy\n");
}

// A table of two columns throws std::invalid_argument on a row of one field.
TEST(TextTable, RefusesRowsOfTheWrongWidth) {
    TextTable table({Align::Left, Align::Left});
    EXPECT_THROW(table.addRow({"only one"}), std::invalid_argument);
}

} // namespace
} // namespace sonmira::text
