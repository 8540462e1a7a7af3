// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace sonmira::check {

// Why the feedback picture at `path` would fail to show, or nothing when it shows. The file
// is read with QImageReader, as the program reads it, so the two judge every picture alike;
// the reason is then the one the reader gives. Needs no application object and no display.
std::optional<std::string> pictureProblem(const std::string& path);

} // namespace sonmira::check
