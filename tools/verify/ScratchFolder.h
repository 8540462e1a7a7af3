// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sonmira::verify {

// The run's own folder for its records, made in the temporary folder and removed with them,
// also when the verification is ended by SIGINT or SIGTERM: then the handler removes the
// files `names` names and the folder, and the signal ends the process as it would have.
// One at a time in a process. Throws std::runtime_error when the folder cannot be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::vector<std::string>& names);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace sonmira::verify
