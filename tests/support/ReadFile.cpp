// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ReadFile.h"

#include <fstream>
#include <iterator>

namespace sonmira::testing {

// Binary mode keeps line ends untranslated. A stream that failed to open yields an empty range,
// and so an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace sonmira::testing
