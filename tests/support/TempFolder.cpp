// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace sonmira::testing {

TempFolder::TempFolder() {
    // mkdtemp replaces the six trailing X's with characters that make the name unique, and creates
    // the folder with mode 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "sonmira-XXXXXX").string();
    // mkdtemp rewrites the name in place, so it gets a writable, nul-terminated copy rather than
    // the string's own buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("Cannot make a temporary folder from \"" + pattern +
                                 "\": " + std::generic_category().message(errno));
    m_path = name.data();
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace sonmira::testing
