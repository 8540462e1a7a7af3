// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WorkingFolder.h"

namespace sonmira::testing {

namespace fs = std::filesystem;

WorkingFolder::WorkingFolder(std::initializer_list<fs::path> subfolders, const fs::path& workIn)
    : m_startDir(fs::current_path()) {
    for (const fs::path& subfolder : subfolders)
        fs::create_directories(path() / subfolder);
    // Done only after the subfolders exist, so `workIn` may name one of them.
    fs::current_path(path() / workIn);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    fs::current_path(m_startDir, ignored);
}

} // namespace sonmira::testing
