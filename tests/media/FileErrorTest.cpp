// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors/FileError.h"
#include "errors/PlayError.h"
#include "run/PictureError.h"
#include "run/ResultsFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace sonmira::errors {
namespace {

// Every file error joins its parts into the one message a researcher reads, and keeps them
// apart for whoever names the file elsewhere (sonmira-check's table).
TEST(FileError, JoinsWhatFailedTheFileAndTheReason) {
    // The working directory is saved so it can be restored once the rows are checked.
    const std::filesystem::path start = std::filesystem::current_path();
    const testing::TempFolder folder;
    // Running inside the temporary folder makes the absolute path a relative name resolves to
    // known, so the expected messages can spell it out.
    std::filesystem::current_path(folder.path());
    const std::string here = std::filesystem::current_path().string();
    using Make = std::function<FileError(std::string, std::string)>;
    struct Row {
        Make make;
        std::string file;
        std::string reason;
        std::string message;
    };
    const Make play = [](std::string f, std::string r) { return PlayError(f, r); };
    const Make open = [](std::string f, std::string r) { return run::ResultsOpenError(f, r); };
    const Make write = [](std::string f, std::string r) { return run::ResultsWriteError(f, r); };
    const Make picture = [](std::string f, std::string r) { return run::PictureError(f, r); };
    // A relative name gets its absolute path added in brackets, built from the current directory
    // without tidying ".." (so "../Images/Tick.bmp" becomes here + "/../Images/Tick.bmp"); an
    // absolute name such as "/lab/r.txt" is shown alone.
    const Row rows[] = {
        {play, "a.wav", "the file is empty",
         "Cannot play \"a.wav\" (" + here + "/a.wav): the file is empty"},
        {open, "/lab/r.txt", "Permission denied",
         "Cannot open the results file \"/lab/r.txt\": Permission denied"},
        {write, "r.txt", "No space left on device",
         "Cannot write to the results file \"r.txt\" (" + here +
             "/r.txt): No space left on device"},
        {picture, "../Images/Tick.bmp", "Unsupported image format",
         "Cannot show the feedback picture \"../Images/Tick.bmp\" (" + here +
             "/../Images/Tick.bmp): Unsupported image format"},
    };
    for (const Row& row : rows) {
        // Each maker returns its error as a plain FileError copy, so the joined message, file and
        // reason must all be held in that part.
        const FileError error = row.make(row.file, row.reason);
        EXPECT_EQ(std::string(error.what()), row.message);
        EXPECT_EQ(error.file(), row.file);
        EXPECT_EQ(error.reason(), row.reason);
    }
    // Restored before the folder is removed at the end of scope, so later tests do not run in a
    // deleted directory.
    std::filesystem::current_path(start);
}

} // namespace
} // namespace sonmira::errors
