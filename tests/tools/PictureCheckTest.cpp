// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/PictureCheck.h"

#include "tests/tools/ExperimentFolder.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace sonmira::check {
namespace {

using testing::bmpBytes;

struct PictureCase {
    const char* name;
    std::string bytes;
    const char* problem; // empty when the program shows the picture
};

std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

std::string pngBytes() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 2, QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes.toStdString();
}

// The verdicts are the program's: what its picture reader shows passes, whatever the name
// says, and what it refuses is refused with the reason it gives.
TEST(PictureCheck, JudgesPicturesAsTheProgramShowsThem) {
    const std::string good = bmpBytes(3, 2);
    const PictureCase cases[] = {
        {"24-bit bmp", good, ""},
        {"png named bmp", pngBytes(), ""},
        // The reader shows what rows there are; an earlier check of its own refused it.
        {"bmp missing its last row", good.substr(0, good.size() - 4), ""},
        {"png signature alone", std::string("\x89PNG\r\n\x1a\n", 8) + "rest",
         "Unable to read image data"},
        {"jpeg signature alone", "\xFF\xD8\xFF\xE0rest", "Unable to read image data"},
        {"empty file", "", "Unsupported image format"},
        {"text named bmp", "tick", "Unsupported image format"},
        {"bmp cut in its header", good.substr(0, 20), "Unable to read image data"},
        {"bmp of 7 bits per pixel", withByte(good, 28, 7), "Unable to read image data"},
        {"bmp of width 0", withByte(good, 18, 0), "Unable to read image data"},
        {"bmp of unknown header size", withByte(good, 14, 99), "Unable to read image data"},
    };
    const testing::ExperimentFolder folder;
    for (const PictureCase& c : cases) {
        const auto problem =
            pictureProblem(folder.writeFeedbackPictureBytes(std::string(c.name) + ".bmp", c.bytes));
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
        } else {
            EXPECT_EQ(problem, c.problem) << c.name;
        }
    }
}

TEST(PictureCheck, NamesMissingFilesAndFolders) {
    EXPECT_EQ(pictureProblem("/nonexistent/Tick.bmp"), "not found");
    EXPECT_EQ(pictureProblem("/"), "not a regular file");
}

} // namespace
} // namespace sonmira::check
