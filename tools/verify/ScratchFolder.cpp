// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/ScratchFolder.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace sonmira::verify {

namespace {

namespace fs = std::filesystem;

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr std::size_t kMostFiles = 4;

// What the handler removes, laid out before it can run: it may only call what is safe in a
// signal handler, so no allocation and no directory listing.
struct Removal {
    char folder[PATH_MAX] = {};
    char files[kMostFiles][PATH_MAX] = {};
    std::size_t count = 0;
};
Removal g_removal;
struct sigaction g_before[std::size(kSignals)];

bool copyInto(char (&to)[PATH_MAX], const std::string& from) {
    if (from.size() >= PATH_MAX)
        return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

extern "C" void removeAndEnd(int signal) {
    for (std::size_t i = 0; i < g_removal.count; ++i)
        ::unlink(g_removal.files[i]);
    ::rmdir(g_removal.folder);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

ScratchFolder::ScratchFolder(const std::vector<std::string>& names) {
    std::string pattern = (fs::temp_directory_path() / "sonmira-verify-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder for the run's records in " +
                                 fs::temp_directory_path().string());
    m_path = pattern;
    Removal removal;
    bool laidOut = copyInto(removal.folder, m_path.string()) && names.size() <= kMostFiles;
    for (const std::string& name : names)
        laidOut = laidOut && copyInto(removal.files[removal.count++], (m_path / name).string());
    if (!laidOut)
        return; // a folder path too long for the system: removed at the end only
    g_removal = removal;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_before[i]);
}

ScratchFolder::~ScratchFolder() {
    if (g_removal.count > 0 || g_removal.folder[0] != '\0') {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_before[i], nullptr);
        g_removal = Removal();
    }
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

} // namespace sonmira::verify
