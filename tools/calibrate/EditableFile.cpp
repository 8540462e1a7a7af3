// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/EditableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace sonmira::calibrate {

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Takes the folder part of a path: "a/b" gives "a", "/x" gives "/", and a bare name gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Builds a hidden mkstemp pattern beside the target: "/etc/p.ini" gives "/etc/.p.ini.XXXXXX".
// Without a slash, npos + 1 wraps to 0, so the whole name is kept.
std::string temporaryPattern(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return folder + "." + target.substr(slash + 1) + ".XXXXXX";
}

bool inGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    // A first call with 0 asks only for the count. If it fails, the vector is empty, the second
    // call fails too, and the loop does not run.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    return false;
}

// Whether a file this process makes can be given `owner` and `group`.
bool canGiveOwnership(uid_t owner, gid_t group) {
    // Root may chown to anyone. Any other user can only keep themselves as owner and set a group
    // they belong to, so only then can a new file copy the original's owner and group.
    return ::geteuid() == 0 || (::geteuid() == owner && inGroup(group));
}

// Writes every byte at offset `at` with pwrite, continuing after short writes and retrying on
// EINTR. Any other error throws with errno.
void writeAll(int fd, const std::string& bytes, off_t at) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                   at + static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "writing");
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

EditableFile EditableFile::open(const std::string& path, bool forWriting) {
    // Builds the exception but does not throw it. `unreadable` tells the caller that a read
    // failed, as opposed to a rewrite check.
    const auto refuse = [&](const std::string& reason, bool unreadable) {
        return FileRefused("The parameter file " + quoted(path) + " " + reason, unreadable);
    };
    // Not blocking: a FIFO named by mistake must be refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw refuse(std::string("cannot be read: ") + std::strerror(errno), true);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw refuse(std::string("cannot be read: ") + std::strerror(errno), true);
    if (!S_ISREG(info.st_mode))
        throw refuse("is not a regular file", true);

    EditableFile file;
    file.m_path = path;
    file.m_owner = info.st_uid;
    file.m_group = info.st_gid;
    // Keeps the permission bits plus the set-user-ID, set-group-ID and sticky bits, which
    // replace() gives the new file.
    file.m_mode = info.st_mode & 07777;
    // The buffer is sized by st_size, yet the loop reads until end of file and grows by 4096
    // whenever the buffer is full. A file reported as 0 bytes, or one that grew since fstat, is
    // still read whole.
    file.m_bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == file.m_bytes.size())
            file.m_bytes.resize(got + 4096);
        const ssize_t n = ::read(fd, file.m_bytes.data() + got, file.m_bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw refuse(std::string("cannot be read: ") + std::strerror(errno), true);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    file.m_bytes.resize(got);

    char resolved[PATH_MAX];
    // Symbolic links are resolved so that a rename replaces the file they lead to, not the link
    // itself.
    if (::realpath(path.c_str(), resolved) == nullptr)
        throw refuse(std::string("cannot be found again: ") + std::strerror(errno), true);
    file.m_target = resolved;
    if (!forWriting)
        return file;

    // Root may write anything, yet a file without write permission says "leave me as I am",
    // as editors take it.
    if ((info.st_mode & 0222) == 0 || ::access(file.m_target.c_str(), W_OK) != 0)
        throw refuse("is read-only; make it writable (chmod u+w) to calibrate into it, or use "
                     "--no-write",
                     false);
    // Renaming over a file with several hard links would leave the other names on the old content.
    // A file whose ownership cannot be copied would change owner.
    file.m_inPlace = info.st_nlink > 1 || !canGiveOwnership(info.st_uid, info.st_gid);
    if (!file.m_inPlace) {
        // Making and removing a probe file proves now, before the tone plays, that replace() will
        // be able to make its temporary file.
        std::string probe = temporaryPattern(file.m_target);
        const int made = ::mkstemp(probe.data());
        if (made < 0)
            throw refuse("cannot be rewritten: no file can be made in its folder " +
                             quoted(folderOf(file.m_target)) + " (" + std::strerror(errno) + ")",
                         false);
        ::close(made);
        ::unlink(probe.c_str());
    }
    return file;
}

void EditableFile::write(const std::string& bytes, const TemporaryNamed& madeTemporary) const {
    try {
        if (m_inPlace)
            overwrite(bytes);
        else
            replace(bytes, madeTemporary);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot write " + quoted(m_path) +
                                 (m_target == m_path ? "" : " (" + quoted(m_target) + ")") + ": " +
                                 error.what());
    }
}

// A crash leaves the old file or the new one, never half of either.
void EditableFile::replace(const std::string& bytes, const TemporaryNamed& madeTemporary) const {
    const auto fail = [](const char* doing) {
        throw std::system_error(errno, std::generic_category(), doing);
    };
    std::string temporary = temporaryPattern(m_target);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail("creating a temporary file beside it");
    // Until the rename succeeds, any exit closes the still-open descriptor and deletes the
    // temporary file.
    struct Discard {
        const std::string& path;
        int fd;
        bool renamed = false;
        ~Discard() {
            if (fd >= 0)
                ::close(fd);
            if (!renamed)
                ::unlink(path.c_str());
        }
    } discard{temporary, fd};
    // The name is reported before the slower steps below, so a signal during them can still remove
    // the file.
    madeTemporary(temporary);
    // The owner first: changing it may clear the set-ID bits the mode then sets again.
    if (::fchown(fd, m_owner, m_group) != 0)
        fail("giving the temporary file the file's owner and group");
    if (::fchmod(fd, m_mode) != 0)
        fail("setting the temporary file's mode");
    writeAll(fd, bytes, 0);
    // The content reaches the disk before the name is switched to it.
    if (::fsync(fd) != 0)
        fail("flushing");
    // The descriptor is cleared before close, so a failing close is not followed by a second close
    // from Discard.
    discard.fd = -1;
    if (::close(fd) != 0)
        fail("closing");
    if (::rename(temporary.c_str(), m_target.c_str()) != 0)
        fail("renaming the temporary file over it");
    // The temporary name is now the file itself, so it must not be unlinked.
    discard.renamed = true;
}

// Space is reserved before the first byte is overwritten, so that a full disk fails the write
// before it has changed anything.
void EditableFile::overwrite(const std::string& bytes) const {
    const int fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "opening");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    // posix_fallocate returns its error instead of setting errno. EOPNOTSUPP and EINVAL (a file
    // system that cannot reserve space, or an empty write) let the write go on without a
    // reservation.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
        throw std::system_error(reserved, std::generic_category(), "reserving space");
    writeAll(fd, bytes, 0);
    // Cuts off the old tail when the new content is shorter: old 120 bytes and new 100 bytes leave
    // 100.
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0)
        throw std::system_error(errno, std::generic_category(), "flushing");
}

} // namespace sonmira::calibrate
