// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFile.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace sonmira::run {
namespace {

namespace fs = std::filesystem;

// Each header line ends in CR LF, and the column line keeps a blank before its CR.
const std::string kDashedLine = ";------------------------------------------------\r\n";
const std::string kColumnLine = ";Num Pair Order Stim1 Stim2 Response \r\n";

// The header as the tests expect it: the subject follows a tab byte for byte, with no trimming or
// escaping.
std::string header(const std::string& subject) {
    return kDashedLine + ";Subject=\t" + subject + "\r\n" + kColumnLine;
}

using testing::readFile;

// Binary mode writes the bytes unchanged; the temporary stream is flushed and closed at the end of
// the statement.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The message of the ResultsOpenError that opening name raises, or "" when it opens.
std::string openErrorOf(const std::string& name) {
    // The file lives only inside the try block, so a successful open is closed again at once;
    // exceptions of other types pass through to the test.
    try {
        ResultsFile file(name);
    } catch (const ResultsOpenError& error) {
        return error.what();
    }
    return "";
}

// The expected message for a name given in full; a relative name also carries its full path, as
// RelativeNameIsNamedWithItsFullPath shows.
std::string openMessage(const std::string& name, const std::string& reason) {
    return "Cannot open the results file \"" + name + "\": " + reason;
}

class ResultsFileTest : public ::testing::Test {
protected:
    // gtest builds a new fixture, and so a new temporary folder, for each test, so tests never
    // share files.
    std::string path(const std::string& name) const { return m_dir / name; }
    fs::path dir() const { return m_dir.path(); }

private:
    const testing::TempFolder m_dir;
};

struct HeaderCase {
    std::string name;
    std::string subject;

    // Names the row in test listings instead of a byte dump.
    friend void PrintTo(const HeaderCase& row, std::ostream* out) { *out << row.name; }
};

class ResultsHeader : public ResultsFileTest, public ::testing::WithParamInterface<HeaderCase> {};

// close comes before the read, so this checks the header bytes rather than when they reach the
// file.
TEST_P(ResultsHeader, IsThreeLinesWithTheSubjectAsTyped) {
    ResultsFile file(path("out.dat"));
    file.writeHeader(GetParam().subject);
    file.close();
    EXPECT_EQ(readFile(path("out.dat")), header(GetParam().subject));
}

INSTANTIATE_TEST_SUITE_P(Subjects, ResultsHeader,
                         ::testing::Values(HeaderCase{"Empty", ""}, HeaderCase{"Plain", "Anna"},
                                           HeaderCase{"BlanksKept", " Anna  Berg "},
                                           HeaderCase{"TabNotEscaped", "Anna\tBerg"},
                                           HeaderCase{"Latin1Bytes", "Zo\xEB \xDCnal"}));

struct RecordCase {
    std::string name;
    std::int32_t num, pair, order;
    std::string stim1, stim2;
    std::int32_t response;
    std::string expected;

    // Names the row in test listings instead of a byte dump.
    friend void PrintTo(const RecordCase& row, std::ostream* out) { *out << row.name; }
};

class ResultsRecord : public ResultsFileTest, public ::testing::WithParamInterface<RecordCase> {};

// No close before the read: the record must be in the file as soon as writeRecord returns.
TEST_P(ResultsRecord, IsSixTabSeparatedFields) {
    const RecordCase& row = GetParam();
    ResultsFile file(path("out.dat"));
    file.writeRecord(row.num, row.pair, row.order, row.stim1, row.stim2, row.response);
    EXPECT_EQ(readFile(path("out.dat")), row.expected);
}

// The minimum has no positive counterpart, so it checks that the sign and all ten digits are
// written.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Fields, ResultsRecord,
    ::testing::Values(RecordCase{"FifthTrialOfFourPairs", 4, 2, 1, "c.wav", "d.wav", 1,
                                 "4\t2\t1\tc.wav\td.wav\t1\r\n"},
                      RecordCase{"StoppedBeforeAnswer", 0, 3, 0, "a.wav", "a.wav", -1,
                                 "0\t3\t0\ta.wav\ta.wav\t-1\r\n"},
                      RecordCase{"Extremes", kMin, kMax, -7, "x", "y", kMin,
                                 "-2147483648\t2147483647\t-7\tx\ty\t-2147483648\r\n"},
                      RecordCase{"EmptyNames", 1, 0, 0, "", "", 0, "1\t0\t0\t\t\t0\r\n"},
                      RecordCase{"BlanksKept", 2, 1, 1, " my sound.wav", "other .wav ", 0,
                                 "2\t1\t1\t my sound.wav\tother .wav \t0\r\n"},
                      RecordCase{"TabAndLineBreakNotEscaped", 3, 0, 0, "a\tb.wav", "c\r\nd.wav", 1,
                                 "3\t0\t0\ta\tb.wav\tc\r\nd.wav\t1\r\n"},
                      RecordCase{"NonAsciiBytes", 5, 4, 1, "\xE9t\xE9.wav", "\xC3\xA9t\xC3\xA9.wav",
                                 0, "5\t4\t1\t\xE9t\xE9.wav\t\xC3\xA9t\xC3\xA9.wav\t0\r\n"}));

// Each pass opens the same name anew; the second block following the first shows that opening
// appends instead of truncating.
TEST_F(ResultsFileTest, SecondRunAppendsItsBlockAfterTheFirst) {
    for (const std::string subject : {"first", "second"}) {
        ResultsFile file(path("out.dat"));
        file.writeHeader(subject);
        file.writeRecord(0, 1, 0, "a.wav", "b.wav", 1);
        file.close();
    }
    const std::string run = "0\t1\t0\ta.wav\tb.wav\t1\r\n";
    EXPECT_EQ(readFile(path("out.dat")), header("first") + run + header("second") + run);
}

// The file is someone's data: its last line is left without a line end and the header
// follows straight after it.
TEST_F(ResultsFileTest, FileWithoutFinalLineEndKeepsItsBytes) {
    // The last record has no CR LF, and the expected bytes put the new header straight after its
    // final 1.
    const std::string earlier = ";Subject=\tOld\r\n0\t0\t0\ta.wav\tb.wav\t1";
    writeFile(path("out.dat"), earlier);
    ResultsFile file(path("out.dat"));
    file.writeHeader("New");
    EXPECT_EQ(readFile(path("out.dat")), earlier + header("New"));
}

// The other stream appends between two writes of the open file, and the record must land after
// that line, at the end of the file.
TEST_F(ResultsFileTest, AnotherWritersLinesAreNotOverwritten) {
    ResultsFile file(path("out.dat"));
    file.writeHeader("S");
    {
        std::ofstream other(path("out.dat"), std::ios::binary | std::ios::app);
        other << "note from another program\r\n";
    }
    file.writeRecord(0, 0, 1, "a.wav", "b.wav", 0);
    EXPECT_EQ(readFile(path("out.dat")),
              header("S") + "note from another program\r\n" + "0\t0\t1\ta.wav\tb.wav\t0\r\n");
}

TEST_F(ResultsFileTest, MovedFileKeepsWritingAfterTheSourceIsGone) {
    // The optional lets the moved-from source be destroyed before the target writes, so destroying
    // it must not close the file the target uses.
    std::optional<ResultsFile> source(std::in_place, path("out.dat"));
    ResultsFile target(std::move(*source));
    source.reset();
    target.writeHeader("S");
    EXPECT_EQ(readFile(path("out.dat")), header("S"));
}

TEST_F(ResultsFileTest, MoveAssignmentWritesToTheNewFile) {
    ResultsFile file(path("first.dat"));
    file = ResultsFile(path("second.dat"));
    file.writeHeader("S");
    EXPECT_EQ(file.name(), path("second.dat"));
    // Opening first.dat created it empty, and the move assignment leaves it with no bytes.
    EXPECT_EQ(readFile(path("first.dat")), "");
    EXPECT_EQ(readFile(path("second.dat")), header("S"));
}

// A results file whose name stops leading to it during a run: the writes would still
// succeed, into a file the researcher never sees, so the next record fails instead, and says
// that it is not in the file.
struct LostNameCase {
    const char* name;
    // Runs after the header is written, while the file stays open, to take the name away from it.
    std::function<void(const fs::path& dir)> lose;
    const char* reason;
};

class ResultsFileLosingItsName : public ResultsFileTest,
                                 public ::testing::WithParamInterface<LostNameCase> {};

TEST_P(ResultsFileLosingItsName, FailsTheNextRecordNamingTheReason) {
    // A subfolder, so that FolderRemoved can delete the file's folder with it.
    fs::create_directories(dir() / "results");
    const std::string name = path("results/out.dat");
    ResultsFile file(name);
    file.writeHeader("S");
    GetParam().lose(dir());
    try {
        file.writeRecord(0, 0, 0, "a.wav", "b.wav", 1);
        // Reached only if writeRecord returns normally.
        ADD_FAILURE() << "the record went to a file nobody can find";
    } catch (const ResultsWriteError& error) {
        EXPECT_EQ(error.what(), "Cannot write to the results file \"" + name +
                                    "\": " + GetParam().reason + "; the record was not written");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsFileLosingItsName,
    ::testing::Values(LostNameCase{"FolderRemoved",
                                   [](const fs::path& d) { fs::remove_all(d / "results"); },
                                   "No such file or directory"},
                      LostNameCase{"FileRenamed",
                                   [](const fs::path& d) {
                                       // The open file still exists under another name, but its
                                       // own name now leads nowhere.
                                       fs::rename(d / "results/out.dat", d / "results/old.dat");
                                   },
                                   "No such file or directory"},
                      LostNameCase{"FileReplaced",
                                   [](const fs::path& d) {
                                       fs::rename(d / "results/out.dat", d / "results/old.dat");
                                       // A new empty file takes the name, so the name exists but
                                       // no longer leads to the open file.
                                       std::ofstream(d / "results/out.dat") << "";
                                   },
                                   "the name now belongs to another file"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ResultsFileTest, WriteAfterCloseIsAnError) {
    ResultsFile file(path("out.dat"));
    file.close();
    // A second close is allowed, while writing after a close throws.
    EXPECT_NO_THROW(file.close());
    EXPECT_THROW(file.writeRecord(0, 0, 0, "a", "b", 0), ResultsWriteError);
}

TEST_F(ResultsFileTest, UnopenableNamesGiveTheSystemsReason) {
    const std::string missingFolder = path("missing/out.dat");
    const std::string folder = dir().string();
    // An empty name fails like a missing file.
    EXPECT_EQ(openErrorOf(""), openMessage("", "No such file or directory"));
    EXPECT_EQ(openErrorOf(missingFolder), openMessage(missingFolder, "No such file or directory"));
    EXPECT_EQ(openErrorOf(folder), openMessage(folder, "Is a directory"));
    // A failed open must not create the missing folder.
    EXPECT_FALSE(fs::exists(missingFolder));
}

// The file dialog moves the working directory to the experiment's folder: a message must say
// which folder a relative name was looked for in.
TEST_F(ResultsFileTest, RelativeNameIsNamedWithItsFullPath) {
    const fs::path start = fs::current_path();
    // The working directory is the process's own, so it is restored right after the one open,
    // before any check.
    fs::current_path(dir());
    const std::string message = openErrorOf("missing/out.dat");
    // Built while the working directory is still the test folder, which is the folder the message
    // must name.
    const std::string full = fs::current_path().string() + "/missing/out.dat";
    fs::current_path(start);
    EXPECT_EQ(message, "Cannot open the results file \"missing/out.dat\" (" + full +
                           "): No such file or directory");
}

// Root opens anything whatever its mode bits, so the child drops to nobody first.
TEST_F(ResultsFileTest, ReadOnlyFolderAndFileAreRefused) {
    const std::string inReadOnlyFolder = path("readonly/out.dat");
    const std::string readOnlyFile = path("readonly.dat");
    fs::create_directory(path("readonly"));
    writeFile(readOnlyFile, "kept\r\n");
    // Others get only search rights on the test folder and the read-only folder, enough for the
    // unprivileged child to reach both names; nobody may write to the folder, and the file is
    // read-only.
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(path("readonly"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec);
    fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::others_read);

    // Both messages come back from the child as one text, joined by a newline; an empty answer
    // means the child could not drop its rights, and the test is skipped.
    const std::optional<std::string> answer = testing::textFromUnprivilegedChild(
        [&] { return openErrorOf(inReadOnlyFolder) + "\n" + openErrorOf(readOnlyFile); });
    if (!answer) {
        GTEST_SKIP() << "running as root without the right to drop to an unprivileged user";
    }
    EXPECT_EQ(*answer, openMessage(inReadOnlyFolder, "Permission denied") + "\n" +
                           openMessage(readOnlyFile, "Permission denied"));
    // The refused open must leave the existing bytes alone.
    EXPECT_EQ(readFile(readOnlyFile), "kept\r\n");
}

// Every write to /dev/full fails with no space left, so each of the two calls throws on its own,
// and its message ends with the part that was lost.
TEST(ResultsFileDevice, FullDiskFailsEveryWriteNamingFileReasonAndWhatWasLost) {
    const std::string expected =
        "Cannot write to the results file \"/dev/full\": No space left on device; the ";
    ResultsFile file("/dev/full");
    try {
        file.writeHeader("S");
        ADD_FAILURE() << "header written to /dev/full";
    } catch (const ResultsWriteError& error) {
        EXPECT_EQ(error.what(), expected + "header was not written");
    }
    try {
        file.writeRecord(0, 0, 0, "a.wav", "b.wav", 1);
        ADD_FAILURE() << "record written to /dev/full";
    } catch (const ResultsWriteError& error) {
        EXPECT_EQ(error.what(), expected + "record was not written");
    }
}

// Devices and pipes cannot be flushed to disk; a practice run into /dev/null must still work.
TEST(ResultsFileDevice, NullDeviceTakesAWholeRun) {
    // Opening, writing and closing must all succeed on a device that discards its bytes.
    ResultsFile file("/dev/null");
    EXPECT_NO_THROW(file.writeHeader("S"));
    EXPECT_NO_THROW(file.writeRecord(0, 0, 0, "a.wav", "b.wav", 1));
    EXPECT_NO_THROW(file.close());
}

// The line that the child's writeRecord(num, num % 3, 1, ...) must leave; record(4) is
// "4\t1\t1\ta.wav\tb.wav\t0\r\n".
std::string record(int num) {
    return std::to_string(num) + "\t" + std::to_string(num % 3) + "\t1\ta.wav\tb.wav\t0\r\n";
}

class KilledRun : public ResultsFileTest, public ::testing::WithParamInterface<int> {};

// Nothing waits in a buffer of the process: what a returned write put there survives SIGKILL.
TEST_P(KilledRun, LeavesEveryRecordWrittenBeforeTheKill) {
    const int records = GetParam();
    // The child sends one byte through this pipe after its last write has returned, so the kill
    // always comes after every record.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's branch: any exception ends it with _exit(1), so it never runs the parent's test
    // code; otherwise it waits in pause until killed.
    if (child == 0) {
        ::close(ready[0]);
        try {
            ResultsFile file(path("out.dat"));
            file.writeHeader("S");
            for (int num = 0; num < records; ++num) {
                file.writeRecord(num, num % 3, 1, "a.wav", "b.wav", 0);
            }
            (void)!::write(ready[1], "k", 1);
            for (;;) {
                ::pause();
            }
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(ready[1]);
    char signal = 0;
    // The parent has closed its own write end, so read returns 0 instead of blocking when the
    // child exits without sending.
    const bool wrote = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // False means the child failed while opening or writing, before it could signal.
    ASSERT_TRUE(wrote) << "the child failed before writing its records";
    // Death by SIGKILL runs no destructor or close, so only bytes that had already left the
    // process can be in the file.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    std::string expected = header("S");
    for (int num = 0; num < records; ++num) {
        expected += record(num);
    }
    EXPECT_EQ(readFile(path("out.dat")), expected);
}

// Zero records leaves the header alone; seven runs num % 3 through all three values of the pair
// field.
INSTANTIATE_TEST_SUITE_P(RecordCounts, KilledRun, ::testing::Values(0, 1, 7));

} // namespace
} // namespace sonmira::run
