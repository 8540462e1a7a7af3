// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/EditableFile.h"

#include "tests/support/ReadFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "tools/calibrate/CalibrateCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace sonmira::calibrate {
namespace {

namespace fs = std::filesystem;

using testing::kNobody;
using testing::readFile;

// Writes the bytes unchanged and truncates any earlier content. The temporary stream closes at the
// end of the statement, so the file is complete before the next line reads it.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// lstat describes a symbolic link itself, not its target. Because this helper returns a value it
// uses EXPECT, not ASSERT. If lstat fails, the zeroed struct is returned.
struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A callback for write that ignores the temporary file's name it is given.
const EditableFile::TemporaryNamed kIgnored = [](const std::string&) {};

class EditableFileTest : public ::testing::Test {
protected:
    // Counts every entry directly in the temporary folder, including subfolders and links. The
    // tests use it to show that no temporary file is left behind.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()));
    }
    testing::TempFolder m_folder;
    // Declared after m_folder, so the folder exists when this path is built from it.
    const std::string m_path = m_folder / "exp.ini";
};

TEST_F(EditableFileTest, ReplacedWithItsModeOwnerAndGroupAndNoTemporaryFileLeft) {
    put(m_path, "old");
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
    // Only root can give a file away; others keep their own and test the mode alone.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(m_path.c_str(), kNobody, kNobody), 0);
    }
    // The inode number from before the write. A different inode afterwards shows the file was
    // replaced by a rename rather than rewritten in place.
    const ino_t before = statOf(m_path).st_ino;
    std::string temporary;
    // The callback runs while the temporary file still exists under the name it is given. "\r\n"
    // checks that the bytes are written exactly as given.
    EditableFile::open(m_path, true).write("new\r\n", [&](const std::string& name) {
        temporary = name;
        EXPECT_TRUE(fs::exists(name));
    });
    EXPECT_EQ(readFile(m_path), "new\r\n");
    const struct stat after = statOf(m_path);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_NE(after.st_ino, before) << "a temporary file renamed over it";
    if (root) {
        EXPECT_EQ(after.st_uid, kNobody);
        EXPECT_EQ(after.st_gid, kNobody);
    }
    // The temporary file is made in the target's own folder, so the rename stays within one
    // folder.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(m_folder.path()));
    // Only exp.ini is left, so the temporary file did not outlive the rename.
    EXPECT_EQ(entries(), 1U);
}

// The relative link is written through to its target, and the link itself stays a link. The two
// entries are the link and the real folder.
TEST_F(EditableFileTest, SymbolicLinkStaysAndItsTargetIsWritten) {
    fs::create_directory(m_folder / "real");
    put(m_folder / "real/exp.ini", "old");
    fs::create_symlink("real/exp.ini", m_path);
    const EditableFile file = EditableFile::open(m_path, true);
    EXPECT_EQ(file.bytes(), "old");
    file.write("new", kIgnored);
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(readFile(m_folder / "real/exp.ini"), "new");
    EXPECT_EQ(entries(), 2U);
}

// The old text is longer than the new, so any leftover old bytes would show up. Both names read
// "new" and the link count stays at 2. The file was therefore written in place, where a rename
// would have split the two names.
TEST_F(EditableFileTest, HardLinksKeepLeadingToOneFile) {
    put(m_path, "a much longer old text than the new one");
    fs::create_hard_link(m_path, m_folder / "other.ini");
    EditableFile::open(m_path, true).write("new", kIgnored);
    EXPECT_EQ(readFile(m_path), "new");
    EXPECT_EQ(readFile(m_folder / "other.ini"), "new");
    EXPECT_EQ(statOf(m_path).st_nlink, 2U);
    EXPECT_EQ(entries(), 2U);
}

TEST_F(EditableFileTest, RefusalsNameTheFileAndTheReason) {
    put(m_path, "kept");
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo((m_folder / "fifo.ini").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
        bool forWriting;
        std::string message;
        bool unreadable;
    };
    // Only the read-only case opens the file for writing. It is refused with unreadable false,
    // while every other refusal sets unreadable.
    const Case cases[] = {
        {"ReadOnly", m_path, true,
         "The parameter file \"" + m_path +
             "\" is read-only; make it writable (chmod u+w) to "
             "calibrate into it, or use --no-write",
         false},
        {"Missing", m_folder / "absent.ini", false,
         "The parameter file \"" + m_folder / "absent.ini" +
             "\" cannot be read: No such file or directory",
         true},
        {"Folder", m_folder.path(), false,
         "The parameter file \"" + m_folder.path() + "\" is not a regular file", true},
        {"Fifo", m_folder / "fifo.ini", false,
         "The parameter file \"" + m_folder / "fifo.ini" + "\" is not a regular file", true},
        {"Device", "/dev/zero", false, "The parameter file \"/dev/zero\" is not a regular file",
         true},
    };
    for (const Case& c : cases) {
        try {
            // If open returns instead of throwing FileRefused, the case is recorded as a failure.
            // Any other exception leaves the loop and fails the test.
            EditableFile::open(c.path, c.forWriting);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const FileRefused& refused) {
            EXPECT_EQ(refused.what(), c.message) << c.name;
            EXPECT_EQ(refused.unreadable, c.unreadable) << c.name;
        }
    }
    EXPECT_EQ(EditableFile::open(m_path, false).bytes(), "kept") << "read-only is readable";
}

// The folder is made 0555, so no temporary file can be created in it. The call runs in an
// unprivileged child, because root would not be held back by the mode. The parent folder is opened
// to 0755 so the child can reach the locked folder.
TEST_F(EditableFileTest, UnwritableFolderIsRefusedBeforeTheTone) {
    const std::string folder = m_folder / "locked";
    const std::string path = folder + "/exp.ini";
    fs::create_directory(folder);
    put(path, "[Output]\n");
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    // As root, the file is given to kNobody, so only the locked folder stands in the way.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::optional<std::string> answer = testing::textFromUnprivilegedChild([&] {
        std::ostringstream out;
        std::ostringstream err;
        const int status = runCalibrate({"--level", "80", path}, STDIN_FILENO, out, err);
        return std::to_string(status) + "|" + out.str() + "|" + err.str();
    });
    ::chmod(folder.c_str(), 0755);
    // No answer means the child could not be started as an unprivileged user.
    if (!answer)
        GTEST_SKIP() << "running as root without the right to become an unprivileged user";
    // Status 1, nothing on standard output, and one error line, while the file keeps its content.
    EXPECT_EQ(*answer, "1||sonmira-calibrate: The parameter file \"" + path +
                           "\" cannot be rewritten: no file can be made in its folder \"" + folder +
                           "\" (Permission denied)\n");
    EXPECT_EQ(readFile(path), "[Output]\n");
}

// A file another user owns, which a new file could not be given: written in place.
TEST_F(EditableFileTest, FileOfAnotherOwnerIsWrittenInPlace) {
    // Only root can leave a file that belongs to root but that another user may write (mode 0666).
    // The folder at 0755 keeps the child from making a new file beside it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file another user may write";
    put(m_path, "old");
    ASSERT_EQ(::chmod(m_path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    const std::optional<std::string> answer = testing::textFromUnprivilegedChild([&] {
        // Turning the exception into text means a refusal shows its message in the comparison with
        // "written".
        try {
            EditableFile::open(m_path, true).write("new text", kIgnored);
            return std::string("written");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    if (!answer)
        GTEST_SKIP() << "running as root without the right to become an unprivileged user";
    EXPECT_EQ(*answer, "written");
    EXPECT_EQ(readFile(m_path), "new text");
    // The owner is still root and there is still one entry, so the same file was written and not
    // replaced.
    EXPECT_EQ(statOf(m_path).st_uid, 0U);
    EXPECT_EQ(entries(), 1U);
}

// What calibrate refuses before it plays anything, with its exit status.
TEST_F(EditableFileTest, CalibrateRefusesBeforeTheTone) {
    // The explicit length of 7 keeps the embedded NUL bytes, where a plain string literal would
    // stop at the first of them.
    put(m_folder / "odd.ini", std::string("\xFF\xFE[\0]\0x", 7));
    put(m_folder / "readonly.ini", "[Output]\n");
    ASSERT_EQ(::chmod((m_folder / "readonly.ini").c_str(), 0444), 0);
    put(m_folder / "level.ini", "[Output]\nlevel=+-71.5\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Files that cannot be read, or hold a malformed value, give status 2, while a read-only file
    // gives 1. Every case leaves standard output empty, so nothing is printed before the refusal.
    const Case cases[] = {
        {"UnevenUtf16",
         {"--level", "80", m_folder / "odd.ini"},
         2,
         "The parameter file \"" + m_folder / "odd.ini" +
             "\" cannot be read: it is UTF-16 with an odd number of bytes"},
        {"ReadOnly",
         {"--level", "80", m_folder / "readonly.ini"},
         1,
         "The parameter file \"" + m_folder / "readonly.ini" + "\" is read-only"},
        {"DevZero",
         {"--level", "80", "/dev/zero"},
         2,
         "The parameter file \"/dev/zero\" is not a regular file"},
        {"MalformedLevelWithNoWrite",
         {"--no-write", m_folder / "level.ini"},
         2,
         "gives level=+-71.5 in [Output]; the level must be a decimal number"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runCalibrate(c.arguments, STDIN_FILENO, out, err), c.status) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.name << ": " << err.str();
    }
    // The refused read-only file is left unchanged.
    EXPECT_EQ(readFile(m_folder / "readonly.ini"), "[Output]\n");
}

} // namespace
} // namespace sonmira::calibrate
