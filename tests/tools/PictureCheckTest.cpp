// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/PictureCheck.h"

#include "ExperimentFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace sonmira::check {
namespace {

using testing::bmpBytes;

struct PictureCase {
    const char* name;
    std::string bytes;
    const char* problem; // empty when the picture loads
};

std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

TEST(PictureCheck, TellsPicturesFromOtherFiles) {
    const std::string good = bmpBytes(3, 2);
    const PictureCase cases[] = {
        {"24-bit bmp", good, ""},
        {"png signature", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ""},
        {"jpeg signature", "\xFF\xD8\xFF\xE0rest", ""},
        {"empty file", "", "the file is empty"},
        {"text named bmp", "tick", "not a picture"},
        {"bmp cut in its header", good.substr(0, 20), "cut short in its header"},
        {"bmp missing its last row", good.substr(0, good.size() - 4), "BMP file cut short"},
        {"bmp of 7 bits per pixel", withByte(good, 28, 7), "7 bits per pixel"},
        {"bmp of width 0", withByte(good, 18, 0), "0 x 2 pixels"},
        {"bmp of unknown header size", withByte(good, 14, 99), "unknown header of 99 bytes"},
    };
    for (const PictureCase& c : cases) {
        const auto problem = pictureBytesProblem(c.bytes);
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
        }
    }
}

TEST(PictureCheck, NamesMissingFilesAndFolders) {
    EXPECT_EQ(pictureProblem("/nonexistent/Tick.bmp"), "not found");
    EXPECT_EQ(pictureProblem("/"), "not a regular file");
}

} // namespace
} // namespace sonmira::check
