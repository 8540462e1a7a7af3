// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonmira::run {
namespace {

using testing::readFile;

std::string record(int num) {
    return std::to_string(num) + "\t0\t1\ta.wav\tb.wav\t0\r\n";
}

std::string header(const std::string& subject) {
    return ";" + std::string(48, '-') + "\r\n;Subject=\t" + subject +
           "\r\n;Num Pair Order Stim1 Stim2 Response \r\n";
}

// A disk that fills in the middle of a record. Each way of filling it runs in a forked child,
// which leaves this process's limits and mounts as they were.
struct Filling {
    std::size_t limit = 0; // bytes the results file can hold
    std::string skipped;   // why this way cannot be tried here
};

struct FullDiskCase {
    std::string name;
    // Makes the results file in `folder` fail past a limit; called in the child.
    std::function<Filling(const std::string& folder)> fill;
    // Gives the room back, as the researcher does before the next run.
    std::function<void(const std::string& folder)> makeRoom;
    std::string reason;

    friend void PrintTo(const FullDiskCase& row, std::ostream* out) { *out << row.name; }
};

// A file size limit is the same short write, injected for any user.
Filling limitFileSize(const std::string&) {
    // A write past the limit fails with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = header("S").size() + 3 * record(0).size() + 5;
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
        return {0, std::string("cannot set a file size limit: ") + std::strerror(errno)};
    return {size.rlim_cur, ""};
}

void liftFileSizeLimit(const std::string&) {
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = size.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &size);
}

// A real disk: a tmpfs of two pages, one taken by another file, mounted in a mount namespace
// of the child's own, so nothing is left mounted whatever happens.
Filling mountSmallTmpfs(const std::string& folder) {
    if (::geteuid() != 0)
        return {0, "mounting a small tmpfs needs root"};
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string options = "size=" + std::to_string(2 * page);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("sonmira-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return {0, std::string("cannot mount a tmpfs here: ") + std::strerror(errno)};
    std::ofstream(folder + "/other-file", std::ios::binary) << std::string(page, 'x');
    return {page, ""};
}

void removeOtherFile(const std::string& folder) {
    ::unlink((folder + "/other-file").c_str());
}

class ResultsFileOnFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The disk fills inside a record: the record leaves no trace and the message says so, every
// record before stands whole, and once there is room again the next run's header starts on a
// line of its own, where readers keyed on the dashed line find it.
TEST_P(ResultsFileOnFullDisk, LeavesNoPartOfTheRecordThatDidNotFit) {
    const testing::TempFolder folder;
    const std::string path = folder / "out.dat";
    const FullDiskCase& row = GetParam();
    // Fields, NUL-separated: skip reason, limit, records written, message, file after the
    // error, file after the next run's header.
    const std::optional<std::string> answer = testing::textFromForkedChild([&]() -> std::string {
        const Filling filling = row.fill(folder.path());
        if (!filling.skipped.empty())
            return filling.skipped;
        std::string message;
        int records = 0;
        try {
            ResultsFile file(path);
            file.writeHeader("S");
            for (;; ++records)
                file.writeRecord(records, 0, 1, "a.wav", "b.wav", 0);
        } catch (const std::exception& error) {
            message = error.what();
        }
        const std::string afterFailure = readFile(path);
        row.makeRoom(folder.path());
        try {
            ResultsFile(path).writeHeader("T");
        } catch (const std::exception& error) {
            return std::string(1, '\0') + "the next run failed: " + error.what();
        }
        return std::string(1, '\0') + std::to_string(filling.limit) + '\0' +
               std::to_string(records) + '\0' + message + '\0' + afterFailure + '\0' +
               readFile(path);
    });
    ASSERT_TRUE(answer) << "the child died";
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        const std::size_t end = answer->find('\0', from);
        fields.push_back(answer->substr(from, end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    if (!fields[0].empty())
        GTEST_SKIP() << fields[0];
    ASSERT_EQ(fields.size(), 6u) << fields.back();
    const std::size_t limit = std::stoul(fields[1]);
    const int records = std::stoi(fields[2]);

    EXPECT_EQ(fields[3], "Cannot write to the results file \"" + path + "\": " + row.reason +
                             "; the record was not written");
    std::string whole = header("S");
    for (int num = 0; num < records; ++num)
        whole += record(num);
    ASSERT_LT(whole.size(), limit) << "the disk filled before a record began";
    ASSERT_GT(whole.size() + record(records).size(), limit) << "the failed record would fit";
    EXPECT_EQ(fields[4], whole);
    EXPECT_EQ(fields[5], whole + header("T"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ResultsFileOnFullDisk,
    ::testing::Values(
        FullDiskCase{"FileSizeLimit", limitFileSize, liftFileSizeLimit, "File too large"},
        FullDiskCase{"SmallTmpfs", mountSmallTmpfs, removeOtherFile, "No space left on device"}),
    [](const ::testing::TestParamInfo<FullDiskCase>& row) { return row.param.name; });

// Results names that are no file to append to. Each is refused when the run starts, with the
// usual message, and none may block the window: open() of a FIFO waits for a reader.
struct UnopenableCase {
    std::string name;
    // Makes the row's results name inside `folder` and returns it.
    std::function<std::string(const testing::TempFolder& folder)> make;
    std::string reason;

    friend void PrintTo(const UnopenableCase& row, std::ostream* out) { *out << row.name; }
};

class UnopenableResultsFile : public ::testing::TestWithParam<UnopenableCase> {
protected:
    testing::TempFolder m_folder;
};

TEST_P(UnopenableResultsFile, IsRefusedNamingTheReason) {
    const std::string name = GetParam().make(m_folder);
    try {
        ResultsFile file(name);
        ADD_FAILURE() << "opened " << name;
    } catch (const ResultsOpenError& error) {
        EXPECT_EQ(error.what(),
                  "Cannot open the results file \"" + name + "\": " + GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnopenableResultsFile,
    ::testing::Values(
        UnopenableCase{"FifoWithoutReader",
                       [](const testing::TempFolder& folder) {
                           const std::string path = folder / "out.dat";
                           if (::mkfifo(path.c_str(), 0644) != 0)
                               throw std::runtime_error("Cannot make a FIFO at " + path);
                           return path;
                       },
                       "it is a FIFO, and no program is reading from it"},
        UnopenableCase{"Socket",
                       [](const testing::TempFolder& folder) {
                           const std::string path = folder / "out.dat";
                           sockaddr_un address{};
                           address.sun_family = AF_UNIX;
                           path.copy(address.sun_path, sizeof address.sun_path - 1);
                           const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                           const bool bound =
                               fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address) == 0;
                           ::close(fd);
                           if (!bound)
                               throw std::runtime_error("Cannot make a socket at " + path);
                           return path;
                       },
                       "it is a socket, not a file"},
        UnopenableCase{"Folder", [](const testing::TempFolder& folder) { return folder.path(); },
                       "Is a directory"}),
    [](const ::testing::TestParamInfo<UnopenableCase>& row) { return row.param.name; });

// A FIFO that a program reads is a results file like any other: the run's lines arrive whole.
TEST(ResultsWriterFault, FifoWithAReaderTakesTheRun) {
    const testing::TempFolder folder;
    const std::string path = folder / "out.dat";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = readFile(path); });
    // The reader may not have opened its end yet: until it has, the open is refused.
    std::optional<ResultsFile> file;
    while (!file) {
        try {
            file.emplace(path);
        } catch (const ResultsOpenError&) {
            std::this_thread::yield();
        }
    }
    file->writeHeader("S");
    file->writeRecord(0, 0, 1, "a.wav", "b.wav", 0);
    file->close();
    reader.join();
    EXPECT_EQ(received, header("S") + record(0));
}

} // namespace
} // namespace sonmira::run
