// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sonmira::run {

namespace {

std::string reason(int error) {
    return std::system_category().message(error);
}

// ENXIO is what a FIFO without a reader, or a socket, gives; the system's "No such device or
// address" would not tell the researcher what is wrong with the name.
std::string openFailureReason(const std::string& name, int error) {
    struct stat status {};
    if (error == ENXIO && ::stat(name.c_str(), &status) == 0) {
        if (S_ISFIFO(status.st_mode))
            return "it is a FIFO, and no program is reading from it";
        if (S_ISSOCK(status.st_mode))
            return "it is a socket, not a file";
    }
    return reason(error);
}

std::string notWritten(const std::string& why, const char* block) {
    return why + "; the " + block + " was not written";
}

} // namespace

AppendFile::AppendFile(std::string name) : m_name(std::move(name)) {
    // Without O_NONBLOCK, opening a FIFO that no program reads would wait for a reader and
    // freeze the window; with it, such an open fails at once with ENXIO.
    m_fd = ::open(m_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (m_fd < 0) {
        const int error = errno;
        throw Failure(openFailureReason(m_name, error));
    }
    // Only the open must not wait: a write waits for a slow reader of a pipe rather than
    // lose part of a block.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        closeDescriptor();
        throw Failure(reason(error));
    }
    struct stat status {};
    m_syncs = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : m_name(std::move(other.m_name)), m_fd(std::exchange(other.m_fd, -1)), m_syncs(other.m_syncs),
      m_appended(other.m_appended) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        closeDescriptor();
        m_name = std::move(other.m_name);
        m_fd = std::exchange(other.m_fd, -1);
        m_syncs = other.m_syncs;
        m_appended = other.m_appended;
    }
    return *this;
}

AppendFile::~AppendFile() {
    closeDescriptor();
}

bool AppendFile::empty() const {
    struct stat status {};
    if (!m_syncs)
        return !m_appended;
    return ::fstat(m_fd, &status) == 0 && status.st_size == 0;
}

void AppendFile::close() {
    if (m_fd < 0) {
        return;
    }
    // The descriptor is released even when close() reports an error; never retry it.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        throw Failure(reason(errno));
    }
}

// On Linux a file removed or renamed while open still takes every write through its
// descriptor: the blocks would go where the researcher never finds them.
void AppendFile::checkStillNamed(const char* block) const {
    struct stat opened {};
    struct stat named {};
    if (::fstat(m_fd, &opened) != 0 || ::stat(m_name.c_str(), &named) != 0)
        throw Failure(notWritten(reason(errno), block));
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        throw Failure(notWritten("the name now belongs to another file", block));
}

void AppendFile::append(const std::string& bytes, const char* block) {
    if (m_syncs)
        checkStillNamed(block);
    // One write() per block, so that another appender's lines never land inside it.
    std::size_t done = 0;
    off_t start = -1;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failBlock(block, written < 0 ? errno : EIO, done, start);
        }
        // After a write to an append-only descriptor its offset is the end of what it wrote,
        // so the block's first byte is known exactly, even when another program appended
        // just before.
        if (done == 0 && m_syncs) {
            const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
            start = end < 0 ? -1 : end - written;
        }
        done += static_cast<std::size_t>(written);
    }
    if (m_syncs && ::fdatasync(m_fd) != 0) {
        failBlock(block, errno, done, start);
    }
    m_appended = true;
}

// A block cut short (a full disk, a size limit) would leave a line without its end, and the
// next block glued to it, where readers keyed on lines lose both. The file is cut back to
// where the block began, so that it holds whole blocks only.
void AppendFile::failBlock(const char* block, int error, std::size_t done, off_t start) const {
    if (done > 0 && !(m_syncs && start >= 0 && ::ftruncate(m_fd, start) == 0)) {
        throw Failure(reason(error) + "; the " + block + " was written only in part");
    }
    throw Failure(notWritten(reason(error), block));
}

void AppendFile::closeDescriptor() noexcept {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}

} // namespace sonmira::run
