#include "run/ResultsFile.h"

#include "run/ResultsFormat.h"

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

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

[[noreturn]] void throwWriteError(const std::string& name, int error) {
    throw ResultsWriteError("Cannot write to the results file " + quoted(name) + ": " +
                            reason(error));
}

} // namespace

ResultsFile::ResultsFile(std::string name) : m_name(std::move(name)) {
    m_fd = ::open(m_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const int error = errno;
        throw ResultsOpenError("Cannot open the results file " + quoted(m_name) + ": " +
                               reason(error));
    }
    struct stat status {};
    m_syncs = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
}

ResultsFile::ResultsFile(ResultsFile&& other) noexcept
    : m_name(std::move(other.m_name)), m_fd(std::exchange(other.m_fd, -1)), m_syncs(other.m_syncs) {
}

ResultsFile& ResultsFile::operator=(ResultsFile&& other) noexcept {
    if (this != &other) {
        closeDescriptor();
        m_name = std::move(other.m_name);
        m_fd = std::exchange(other.m_fd, -1);
        m_syncs = other.m_syncs;
    }
    return *this;
}

ResultsFile::~ResultsFile() {
    closeDescriptor();
}

void ResultsFile::writeHeader(const std::string& subject) {
    append(results::headerBlock(subject));
}

void ResultsFile::writeRecord(std::int32_t num, std::int32_t pair, std::int32_t order,
                              const std::string& stim1, const std::string& stim2,
                              std::int32_t response) {
    append(results::recordLine({num, pair, order, stim1, stim2, response}));
}

void ResultsFile::close() {
    if (m_fd < 0) {
        return;
    }
    // The descriptor is released even when close() reports an error; never retry it.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        throwWriteError(m_name, errno);
    }
}

// On Linux a file removed or renamed while open still takes every write through its
// descriptor: the records would go where the researcher never finds them.
void ResultsFile::checkStillNamed() const {
    struct stat opened {};
    struct stat named {};
    if (::fstat(m_fd, &opened) != 0 || ::stat(m_name.c_str(), &named) != 0)
        throwWriteError(m_name, errno);
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        throw ResultsWriteError("Cannot write to the results file " + quoted(m_name) +
                                ": the name now belongs to another file");
}

void ResultsFile::append(const std::string& bytes) {
    if (m_syncs)
        checkStillNamed();
    // One write() per block, so that another appender's lines never land inside a record.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throwWriteError(m_name, written < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(written);
    }
    if (m_syncs && ::fdatasync(m_fd) != 0) {
        throwWriteError(m_name, errno);
    }
}

void ResultsFile::closeDescriptor() noexcept {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}

} // namespace sonmira::run
