// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sonmira::setup::errorDisplayText;

namespace {

// Each row pairs a message with the text expected on screen; why is printed when the row fails.
struct ShownCase {
    std::string message;
    std::string shown;
    const char* why;
};

// A full stop is added only when the last byte sorts after '.': '/' sorts just above it and gets
// one, while '"' and ')' sort below and do not. The last row's 0xA9 from "é" counts as 169, read
// unsigned, so it gets one too.
TEST(ErrorTextTest, FullStopAddedOnlyAfterCharactersSortingAfterIt) {
    const std::vector<ShownCase> cases = {
        {"File not found", "File not found.", "a letter"},
        {"code 5", "code 5.", "a digit"},
        {"\"a.wav\"", "\"a.wav\"", "a quote sorts before the full stop"},
        {"done.", "done.", "a full stop already"},
        {"(code 5)", "(code 5)", "a bracket sorts before the full stop"},
        {"x/", "x/.", "a slash sorts just after it"},
        {"", "", "nothing to end"},
        {"caf\xC3\xA9", "caf\xC3\xA9.", "a byte of a UTF-8 letter, taken unsigned"},
    };
    for (const ShownCase& c : cases)
        EXPECT_EQ(errorDisplayText(c.message), c.shown) << c.why;
}

} // namespace
