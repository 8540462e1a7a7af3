// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/FittedText.h"
#include "tools/text/TerminalWidth.h"
#include "tools/text/TextTable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace sonmira::text {
namespace {

// One row of the line table: the input line, the width in characters, and the lines fitLine must
// return, in order.
struct LineCase {
    std::string name;
    std::string line;
    std::size_t width;
    std::vector<std::string> expected;

    // gtest finds this through argument-dependent lookup, so a failure names the row instead of
    // dumping its bytes.
    friend void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }
};

class FittedLine : public testing::TestWithParam<LineCase> {};

TEST_P(FittedLine, StaysWithinTheWidth) {
    // fitLine returns the pieces without line ends, so a line that already fits comes back as a
    // one-element vector.
    EXPECT_EQ(fitLine(GetParam().line, GetParam().width), GetParam().expected);
}

// A worked example from the rows: at width 32 the finding keeps "  warning: pair 3: \"click.wav\""
// (30 characters), because adding " starts" would make 37, and the rest hangs at column 11, just
// after "  warning: ". A path wider than the 21 columns left after that indent is cut at exactly
// 32 characters. Counted as characters, the first two words of the last row and their blank fit in
// 10; counted as bytes, they would not. Each row's name becomes its test name, so the names must
// stay unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, FittedLine,
    testing::Values(
        LineCase{"FittingLineUnchanged", "  two  blanks kept", 18, {"  two  blanks kept"}},
        LineCase{"FindingHangsUnderItsText",
                 "  warning: pair 3: \"click.wav\" starts abruptly",
                 32,
                 {"  warning: pair 3: \"click.wav\"", "           starts abruptly"}},
        LineCase{"ProseIndentsTwoBlanks",
                 "Expected length of a run: 0:25.2 (2 repeats)",
                 30,
                 {"Expected length of a run:", "  0:25.2 (2 repeats)"}},
        LineCase{"WordWiderThanALineIsCut",
                 "  error:   /a/very/long/path/to/a/sound/file.wav is missing",
                 32,
                 {"  error:   /a/very/long/path/to/", "           a/sound/file.wav is",
                  "           missing"}},
        // So narrow that an indent would leave too little room: none.
        LineCase{"WidthCountsCharactersNotBytes",
                 "caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9",
                 10,
                 {"caf\xC3\xA9 caf\xC3\xA9", "caf\xC3\xA9"}}),
    [](const testing::TestParamInfo<LineCase>& row) { return row.param.name; });

// Whoever writes to the stream, in whatever pieces, each line arrives fitted.
TEST(FittedStream, FitsEveryLineAndKeepsAMissingLastLineEnd) {
    std::ostringstream target;
    {
        // The inner block ends the stream's life before the check, so everything it still holds
        // has reached target by then.
        FittedStream out(target, 24);
        // The second line arrives in two inserts and is fitted only as a whole. Its 37 characters
        // break after "too long" (23), and the rest is indented two blanks.
        out << "short\n"
            << "a line that is "
            << "too long for the width\n"
            << 42 << " no end";
    }
    EXPECT_EQ(target.str(), "short\na line that is too long\n  for the width\n42 no end");
}

struct TableCase {
    std::string name;
    std::size_t width;
    std::string expected;

    friend void PrintTo(const TableCase& row, std::ostream* out) { *out << row.name; }
};

class FittedTable : public testing::TestWithParam<TableCase> {};

// A table of a file name, which has no blank to wrap at, and a description, which has.
TEST_P(FittedTable, WrapsTheDescriptionBeforeTheName) {
    // The first column is right-aligned, so "0" is padded to the width of "Pair".
    TextTable table({Align::Right, Align::Left, Align::Left});
    table.addRow({"Pair", "Name", "Format"});
    table.addRow({"0", "tone1000.wav", "WAV, Signed 16 bit PCM"});
    std::ostringstream out;
    table.writeFitted(out, GetParam().width);
    EXPECT_EQ(out.str(), GetParam().expected);
}

// At 42 the row is 4+2+12+2+22 characters and fits exactly. At 34 the description gets 34-20=14
// columns, room for "WAV, Signed 16". At 24 only 24-20=4 columns would be left, too few for
// "Signed", so the name is cut to 8 columns and the description gets the other 8.
INSTANTIATE_TEST_SUITE_P(Widths, FittedTable,
                         testing::Values(TableCase{"WideEnough", 42,
                                                   "Pair  Name          Format\n"
                                                   "   0  tone1000.wav  WAV, Signed 16 bit PCM\n"},
                                         TableCase{"DescriptionWrapped", 34,
                                                   "Pair  Name          Format\n"
                                                   "   0  tone1000.wav  WAV, Signed 16\n"
                                                   "                    bit PCM\n"},
                                         TableCase{"NameCutOnlyWhenNothingElseGives", 24,
                                                   "Pair  Name      Format\n"
                                                   "   0  tone1000  WAV,\n"
                                                   "      .wav      Signed\n"
                                                   "                16 bit\n"
                                                   "                PCM\n"}),
                         [](const testing::TestParamInfo<TableCase>& row) {
                             // Row names become test names.
                             return row.param.name;
                         });

TEST(TerminalWidth, IsTheTerminalsOr80ForAnythingElse) {
    int terminal = -1;
    int other = -1;
    winsize size{};
    size.ws_col = 123;
    size.ws_row = 40;
    // openpty puts the controlling side in other and the terminal side in terminal; the terminal
    // side reports the size passed here. The ASSERT ends the test where no pseudo-terminal can be
    // opened.
    ASSERT_EQ(::openpty(&other, &terminal, nullptr, nullptr, &size), 0);
    EXPECT_EQ(terminalWidth(terminal), 123u);
    ::close(terminal);
    ::close(other);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // A pipe has no window size, so the fallback of 80 applies.
    EXPECT_EQ(terminalWidth(pipe[1]), 80u);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

} // namespace
} // namespace sonmira::text
