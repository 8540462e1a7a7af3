// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::testing {

// A fresh folder under the system's temporary folder, removed with all it holds when the
// object goes. Throws std::runtime_error when it cannot be made.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace sonmira::testing
