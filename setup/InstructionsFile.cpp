// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/InstructionsFile.h"

#include "setup/ProfileFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace sonmira::setup {

namespace {

// Pages of text are what a subject reads; beyond this it is the wrong file.
constexpr off_t kMaxInstructionsBytes = 1 << 20;

// Both CR LF and a lone CR become LF, and every other byte is kept, so "a\r\nb\rc" becomes
// "a\nb\nc".
std::string withLfLineEnds(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            lines += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            lines += '\n';
    }
    return lines;
}

} // namespace

std::string readInstructions(const std::string& name) {
    struct stat info {};
    // The file is checked before it is opened, so a directory or device is refused and an
    // oversized file is never read into memory.
    if (::stat(name.c_str(), &info) != 0)
        throw InstructionsError(name, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw InstructionsError(name, "not a regular file");
    if (info.st_size > kMaxInstructionsBytes)
        throw InstructionsError(name, "larger than 1 MiB, which is no text for a subject");
    // Binary mode hands every CR to withLfLineEnds untouched.
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw InstructionsError(name, std::strerror(errno));
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() counts as failure; reaching the end sets the eof and fail flags as a matter of
    // course.
    if (in.bad())
        throw InstructionsError(name, "the file could not be read to its end");
    std::string text = profileText(std::move(bytes));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return withLfLineEnds(text);
}

} // namespace sonmira::setup
