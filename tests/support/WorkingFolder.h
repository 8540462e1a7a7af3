// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <initializer_list>

namespace sonmira::testing {

// A fresh temporary folder holding the folders `subfolders`, with `workIn` (a path inside it,
// empty for the folder itself) as the working directory, as a window test needs: the windows
// resolve every name against the working directory. The old working directory comes back and
// the folder goes, with all it holds, when the object does.
class WorkingFolder {
public:
    WorkingFolder(std::initializer_list<std::filesystem::path> subfolders,
                  const std::filesystem::path& workIn);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    std::filesystem::path path() const { return m_folder.path(); }

private:
    testing::TempFolder m_folder;
    std::filesystem::path m_startDir;
};

} // namespace sonmira::testing
