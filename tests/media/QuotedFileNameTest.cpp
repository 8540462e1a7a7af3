// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/QuotedFileName.h"
#include "media/Player.h"
#include "media/decoder/SoundFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sonmira::media {
namespace {

// Runs in a temporary working directory, as the program runs in its experiment's folder.
class QuotedFileNameTest : public ::testing::Test {
protected:
    // Saves the starting directory before moving into the temporary folder, so TearDown can go
    // back to it and every relative name in these tests resolves against the temporary folder.
    void SetUp() override {
        m_start = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.path());
    }
    void TearDown() override { std::filesystem::current_path(m_start); }

    // Reads the working directory as it is after SetUp, not m_folder.path(), so the expected
    // strings are built from the same directory the relative names resolve against.
    std::string folder() const { return std::filesystem::current_path().string(); }

private:
    testing::TempFolder m_folder;
    std::filesystem::path m_start;
};

TEST_F(QuotedFileNameTest, RelativeNamesGainTheFolderTheyResolveAgainst) {
    struct Row {
        const char* name;
        std::string expected;
    };
    // A relative name keeps its spelling in quotes and gains the folder joined by "/" exactly as
    // typed, with "..", inner spaces and a leading space left untouched; an absolute name and the
    // empty name are only quoted.
    const Row rows[] = {
        {"a.wav", "\"a.wav\" (" + folder() + "/a.wav)"},
        {"sub dir/a.wav", "\"sub dir/a.wav\" (" + folder() + "/sub dir/a.wav)"},
        {"../Images/Tick.bmp", "\"../Images/Tick.bmp\" (" + folder() + "/../Images/Tick.bmp)"},
        {" a.wav", "\" a.wav\" (" + folder() + "/ a.wav)"},
        {"/data/a.wav", "\"/data/a.wav\""},
        {"", "\"\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(errors::quotedFileName(row.name), row.expected) << row.name;
}

TEST_F(QuotedFileNameTest, SoundErrorsNameTheFullPathOfARelativeName) {
    try {
        SoundFile::read("missing.wav");
        FAIL() << "no error";
    } catch (const PlayError& error) {
        // The message is "Cannot play", the name as quotedFileName gives it, then the system's
        // error text after a colon.
        EXPECT_EQ(std::string(error.what()), "Cannot play \"missing.wav\" (" + folder() +
                                                 "/missing.wav): No such file or directory");
    }
}

} // namespace
} // namespace sonmira::media
