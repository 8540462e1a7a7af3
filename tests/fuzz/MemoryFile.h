// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonmira::fuzz {

// An anonymous in-memory file reached through a path, so that each input goes through the
// same open-by-name code as a file on disk without touching the disk. Throws
// std::runtime_error when the kernel refuses one.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // "/proc/self/fd/N": opening it opens the file itself, read position at the start.
    const std::string& path() const { return m_path; }
    // Makes the file hold exactly these bytes.
    void replace(const std::uint8_t* data, std::size_t size) const;

private:
    int m_fd;
    std::string m_path;
};

} // namespace sonmira::fuzz
