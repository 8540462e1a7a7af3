// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/InputFile.h"

#include "tools/report/ResultsReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonmira::report {
namespace {

// Reads a whole file into a string, and refuses folders, devices and anything over a byte limit
// with a ResultsFileError that names the path. readInputFile opens the path once and checks its
// type and size with fstat on that same descriptor. It then reads in 64 KiB chunks. The limit is
// checked before reading for regular files and again while reading, since a pipe or FIFO reports
// no useful size. Descriptor closes the file on every exit, including the throws from refuse.
[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw ResultsFileError("cannot read results file \"" + path + "\": " + reason);
}

// Whole gigabytes or megabytes when the count divides evenly, else bytes: the default limit 2 <<
// 30 reads "2 GB", 3 << 20 gives "3 MB", 1000 gives "1000 bytes".
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
    constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
    if (bytes % kGigabyte == 0)
        return std::to_string(bytes / kGigabyte) + " GB";
    if (bytes % kMegabyte == 0)
        return std::to_string(bytes / kMegabyte) + " MB";
    return std::to_string(bytes) + " bytes";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::string readInputFile(const std::string& path, std::uint64_t limit) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        refuse(path, std::strerror(errno));
    // Uses fstat on the open descriptor rather than stat on the path, so the checks apply to the
    // very file that is read.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        refuse(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        refuse(path, "it is a folder");
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        refuse(path, "it is not a regular file, pipe or FIFO");
    const std::string tooLarge =
        "it holds more than " + sizeText(limit) + ", more than sonmira-report reads";
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > limit)
        refuse(path, tooLarge);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            refuse(path, std::strerror(errno));
        if (got == 0)
            return bytes;
        // Checked before appending, so `bytes` never exceeds the limit, even for a regular file
        // that grew after fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            refuse(path, tooLarge);
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace sonmira::report
