// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace sonmira::testing {

// The bytes of the file at `path` as they stand; empty when it cannot be opened, so that a
// file that should exist and does not fails the comparison it is read for.
std::string readFile(const std::filesystem::path& path);

} // namespace sonmira::testing
