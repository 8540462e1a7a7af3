// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace sonmira::calibrate {

// A parameter file that cannot be read (`unreadable`) or not be written as it should.
class FileRefused : public std::runtime_error {
public:
    FileRefused(const std::string& message, bool cannotRead)
        : std::runtime_error(message), unreadable(cannotRead) {}
    bool unreadable;
};

// The user's parameter file, read and checked for a rewrite before anything is asked, so that
// a refusal comes before the tone. A symbolic link stands for the file it leads to. The file
// is rewritten through a temporary file beside it, renamed over it with its owner, group and
// mode; a file with other hard links, or one whose owner or group a new file could not be
// given, is overwritten in place instead, so that every name keeps leading to it.
class EditableFile {
public:
    // Reads `path`, a regular file. With `forWriting`, also checks that it is not read-only
    // (no write permission bit, or none for this user) and that a temporary file can be made
    // beside it. Throws FileRefused naming the file and the reason.
    static EditableFile open(const std::string& path, bool forWriting);

    const std::string& bytes() const { return m_bytes; }

    // Writes `bytes` as the file's whole content. `madeTemporary` learns the name of a
    // temporary file as soon as it exists, for whoever must remove it when interrupted.
    // Throws std::runtime_error naming the file and the reason.
    using TemporaryNamed = std::function<void(const std::string&)>;
    void write(const std::string& bytes, const TemporaryNamed& madeTemporary) const;

private:
    void replace(const std::string& bytes, const TemporaryNamed& madeTemporary) const;
    void overwrite(const std::string& bytes) const;

    std::string m_path;   // as given
    std::string m_target; // the file itself, links resolved
    std::string m_bytes;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
    bool m_inPlace = false;
};

} // namespace sonmira::calibrate
