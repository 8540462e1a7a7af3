// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TimingLog.h"
#include "run/FileDigest.h"
#include "run/TimingLogFormat.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace sonmira::run {
namespace {

using testing::readFile;

// Each test gets a fresh temporary folder, and the log path inside it does not exist yet, so the
// first TimingLog made on it creates the file.
class TimingLogFile : public ::testing::Test {
protected:
    const testing::TempFolder m_folder;
    // Members are initialized in declaration order, so m_folder exists before this path is built
    // from it; declaring m_path first would read a folder not yet constructed.
    const std::string m_path = m_folder / "timing.tsv";
};

TEST_F(TimingLogFile, NewLogGetsTheHeaderOnceThenEveryRow) {
    TimingLog log(m_path);
    log.writeRow("row 1\n");
    log.writeRow("row 2\n");
    log.close();
    EXPECT_EQ(readFile(m_path), timing::headerLine() + "row 1\nrow 2\n");
}

TEST_F(TimingLogFile, LaterRunsAppendWithoutAnotherHeader) {
    // The unnamed TimingLog is destroyed at the end of this statement, so its row is in the file
    // before the second log opens it; that log then sees content and writes no header.
    TimingLog(m_path).writeRow("run 1\n");
    TimingLog second(m_path);
    second.writeRow("run 2\n");
    second.close();
    EXPECT_EQ(readFile(m_path), timing::headerLine() + "run 1\nrun 2\n");
}

TEST_F(TimingLogFile, EmptyFileGetsTheHeaderAndOneWithContentKeepsIt) {
    // A zero-byte file counts as new, so the header is written just as for a missing file.
    std::ofstream(m_path, std::ios::binary).flush();
    TimingLog(m_path).writeRow("row\n");
    EXPECT_EQ(readFile(m_path), timing::headerLine() + "row\n");

    const std::string other = m_folder / "other.tsv";
    // Content without a header is kept as found and the row follows it directly, with no header or
    // line end put in between.
    std::ofstream(other, std::ios::binary) << "kept";
    TimingLog(other).writeRow("row\n");
    EXPECT_EQ(readFile(other), "keptrow\n");
}

TEST_F(TimingLogFile, IsCreatedWithTheUsualPermissions) {
    // The umask is fixed to 022 only around the constructor, so the expected 0644 does not depend
    // on the runner's own umask; restoring it keeps later tests unaffected.
    const mode_t before = ::umask(022);
    TimingLog log(m_path);
    ::umask(before);
    struct stat status {};
    ASSERT_EQ(::stat(m_path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(TimingLogFile, OpenFailureNamesTheLogAndTheReason) {
    // The folder "missing" is never created, so the open fails with ENOENT, whose text must end
    // the message.
    const std::string path = m_folder / "missing/timing.tsv";
    try {
        TimingLog log(path);
        ADD_FAILURE() << "opened " << path;
    } catch (const TimingLogOpenError& error) {
        EXPECT_STREQ(
            error.what(),
            ("Cannot open the timing log \"" + path + "\": No such file or directory").c_str());
    }
}

TEST_F(TimingLogFile, RowAfterCloseIsAnErrorNotALoss) {
    TimingLog log(m_path);
    log.close();
    EXPECT_THROW(log.writeRow("row\n"), TimingLogWriteError);
}

// A log removed during a run: its rows would go to a file nobody finds.
TEST_F(TimingLogFile, RemovedLogFailsTheNextRow) {
    TimingLog log(m_path);
    log.writeRow("row\n");
    // On POSIX, writes through a descriptor opened before the unlink still succeed, so writeRow
    // must notice the removal of the path itself.
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    try {
        log.writeRow("row\n");
        ADD_FAILURE() << "wrote into a removed log";
    } catch (const TimingLogWriteError& error) {
        EXPECT_EQ(error.file(), m_path);
        EXPECT_EQ(error.reason(), "No such file or directory; the row was not written");
    }
}

TEST(FileDigest, IsTheSha256OfTheBytes) {
    const testing::TempFolder folder;
    const std::string empty = folder / "empty.ini";
    const std::string abc = folder / "abc.ini";
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(abc, std::ios::binary) << "abc";
    EXPECT_EQ(sha256OfFile(empty),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256OfFile(abc),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileDigest, UnreadableFileGivesTheReason) {
    const testing::TempFolder folder;
    try {
        sha256OfFile(folder / "missing.ini");
        ADD_FAILURE() << "read a missing file";
    } catch (const DigestError& error) {
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
    // A folder exists but cannot be read as a file's bytes, so it is refused too.
    EXPECT_THROW(sha256OfFile(folder.path()), DigestError);
}

} // namespace
} // namespace sonmira::run
