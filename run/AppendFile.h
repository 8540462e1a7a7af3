// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace sonmira::run {

// A file that only ever grows: the results file and the timing log. Every block goes to the
// current end of the file, also after another program appended to it, in one write()
// followed by fdatasync(), so when a call returns its bytes are on disk. A block that fails
// is cut off again, so that the file holds whole blocks only. Failures throw
// AppendFile::Failure with the system's reason only: each file's owner names the file in its
// own words. None is thread-safe.
class AppendFile {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Opens name (relative to the working directory) for appending, creating it when missing.
    explicit AppendFile(std::string name);
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    // Closes without reporting; call close() to learn of a failure.
    ~AppendFile();

    const std::string& name() const { return m_name; }
    // Whether nothing is in the file yet; for a pipe or device, whether nothing was appended
    // through this object yet.
    bool empty() const;

    // block ("header", "record", "row") names what was lost in the failure's reason; after
    // close() every append fails.
    void append(const std::string& bytes, const char* block);
    // Does nothing when already closed.
    void close();

private:
    // Fails when the name no longer leads to the open file.
    void checkStillNamed(const char* block) const;
    // Cuts the file back to `start`, where the block's `done` bytes began, and throws.
    [[noreturn]] void failBlock(const char* block, int error, std::size_t done, off_t start) const;
    void closeDescriptor() noexcept;

    std::string m_name;
    int m_fd = -1;
    bool m_syncs = false; // false for pipes and devices, which have no disk copy to flush
    bool m_appended = false;
};

} // namespace sonmira::run
