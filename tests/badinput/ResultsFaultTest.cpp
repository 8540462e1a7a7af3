#include "run/ResultsFile.h"
#include "tests/audio/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A write past the limit fails with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        std::string answer = "no error";
        try {
            ::setrlimit(RLIMIT_FSIZE, &size);
            ResultsFile file(path);
            file.writeHeader("S");
            for (int num = 0;; ++num)
                file.writeRecord(num, 0, 1, "a.wav", "b.wav", 0);
        } catch (const ResultsWriteError& error) {
            answer = error.what();
        } catch (...) {
            answer = "another error";
        }
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(answer, "Cannot write to the results file \"" + path + "\": File too large");
    std::string before = header();
    for (std::size_t num = 0; num < wholeRecords; ++num)
        before += record(static_cast<int>(num));
    const std::string written = readFile(path);
    EXPECT_EQ(written.substr(0, before.size()), before);
}

} // namespace
} // namespace sonmira::run
