// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ErrorText.h"

#include <gtest/gtest.h>

using sonmira::setup::errorDisplayText;

TEST(ErrorTextTest, FullStopAddedOnlyAfterCharactersSortingAfterIt) {
    EXPECT_EQ(errorDisplayText("File not found"), "File not found.");
    EXPECT_EQ(errorDisplayText("code 5"), "code 5.");
    EXPECT_EQ(errorDisplayText("\"a.wav\""), "\"a.wav\"");
    EXPECT_EQ(errorDisplayText("done."), "done.");
    EXPECT_EQ(errorDisplayText("(code 5)"), "(code 5)");
    EXPECT_EQ(errorDisplayText("x/"), "x/.");
    EXPECT_EQ(errorDisplayText(""), "");
    EXPECT_EQ(errorDisplayText("caf\xC3\xA9"), "caf\xC3\xA9.");
}
