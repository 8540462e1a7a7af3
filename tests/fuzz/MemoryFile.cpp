// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/MemoryFile.h"

#include <cerrno>
#include <stdexcept>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace sonmira::fuzz {

namespace {

// errno is read when the message is built, so this must be called straight after the failing call.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("Cannot " + what +
                             " the fuzz input file: " + std::generic_category().message(errno));
}

} // namespace

// MFD_CLOEXEC keeps the descriptor out of programs started through exec.
MemoryFile::MemoryFile() : m_fd(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (m_fd < 0)
        fail("create");
    // Opening this path gives a new open file with its own offset, so readers start at byte 0
    // whatever this descriptor's offset is.
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile() {
    ::close(m_fd);
}

void MemoryFile::replace(const std::uint8_t* data, std::size_t size) const {
    // Emptying first means a shorter input leaves no tail of the previous one.
    if (::ftruncate(m_fd, 0) != 0)
        fail("empty");
    std::size_t done = 0;
    while (done < size) {
        // pwrite writes at an explicit offset and leaves the descriptor's offset untouched; the
        // loop continues after partial writes.
        const ssize_t written = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        // A zero result would never advance done, so it is treated as a failure like an error.
        if (written <= 0)
            fail("write");
        done += static_cast<std::size_t>(written);
    }
}

} // namespace sonmira::fuzz
