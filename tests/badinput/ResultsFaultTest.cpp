// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ResultsFile.h"
#include "tests/audio/TempFolder.h"
#include "tests/faults/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sonmira::run {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string header() {
    return ";" + std::string(48, '-') +
           "\r\n;Subject=\tS\r\n;Num Pair Order Stim1 Stim2 Response \r\n";
}

std::string record(int num) {
    return std::to_string(num) + "\t0\t1\ta.wav\tb.wav\t0\r\n";
}

// A disk that fills in the middle of a record, as a file size limit makes it: the run's
// error names the file and the reason, and every record before stands whole.
TEST(ResultsFileFault, FileSizeLimitReachedInsideARecord) {
    const testaudio::TempFolder folder;
    const std::string path = folder / "out.dat";
    const std::size_t wholeRecords = 3;
    const std::size_t limit = header().size() + wholeRecords * record(0).size() + 5;
    const std::optional<std::string> answer = faults::textFromForkedChild([&]() -> std::string {
        // A write past the limit fails with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        try {
            ::setrlimit(RLIMIT_FSIZE, &size);
            ResultsFile file(path);
            file.writeHeader("S");
            for (int num = 0;; ++num)
                file.writeRecord(num, 0, 1, "a.wav", "b.wav", 0);
        } catch (const ResultsWriteError& error) {
            return error.what();
        } catch (...) {
            return "another error";
        }
    });

    EXPECT_EQ(answer, "Cannot write to the results file \"" + path + "\": File too large");
    std::string before = header();
    for (std::size_t num = 0; num < wholeRecords; ++num)
        before += record(static_cast<int>(num));
    const std::string written = readFile(path);
    EXPECT_EQ(written.substr(0, before.size()), before);
}

// Results names that are no file to append to. Each is refused when the run starts, with the
// usual message, and none may block the window: open() of a FIFO waits for a reader.
struct UnopenableCase {
    std::string name;
    // Makes the row's results name inside `folder` and returns it.
    std::function<std::string(const testaudio::TempFolder& folder)> make;
    std::string reason;

    friend void PrintTo(const UnopenableCase& row, std::ostream* out) { *out << row.name; }
};

class UnopenableResultsFile : public testing::TestWithParam<UnopenableCase> {
protected:
    testaudio::TempFolder m_folder;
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
    testing::Values(
        UnopenableCase{"FifoWithoutReader",
                       [](const testaudio::TempFolder& folder) {
                           const std::string path = folder / "out.dat";
                           if (::mkfifo(path.c_str(), 0644) != 0)
                               throw std::runtime_error("Cannot make a FIFO at " + path);
                           return path;
                       },
                       "it is a FIFO, and no program is reading from it"},
        UnopenableCase{"Socket",
                       [](const testaudio::TempFolder& folder) {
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
        UnopenableCase{"Folder", [](const testaudio::TempFolder& folder) { return folder.path(); },
                       "Is a directory"}),
    [](const testing::TestParamInfo<UnopenableCase>& row) { return row.param.name; });

// A FIFO that a program reads is a results file like any other: the run's lines arrive whole.
TEST(ResultsFileFault, FifoWithAReaderTakesTheRun) {
    const testaudio::TempFolder folder;
    const std::string path = folder / "out.dat";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(path, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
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
    EXPECT_EQ(received, header() + record(0));
}

} // namespace
} // namespace sonmira::run
