// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace sonmira::errors {

// A file's name as error messages give it: in quotes as typed or read, and for a relative
// name also the full path it resolves to against the working directory, which the file
// dialog moves to the experiment's folder: "a.wav" (/home/lab/exp/a.wav). Absolute and empty
// names are only quoted.
inline std::string quotedFileName(const std::string& name) {
    const std::string quoted = "\"" + name + "\"";
    if (name.empty() || name.front() == '/')
        return quoted;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        return quoted;
    return quoted + " (" + (folder / name).string() + ")";
}

} // namespace sonmira::errors
