// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonmira::check {

// Why the feedback picture at `path` would fail to load, or nothing when it looks loadable:
// a BMP whose headers are sound and whose pixel data is all there, or a PNG, JPEG or GIF
// (the program's image loader reads those whatever the name says).
std::optional<std::string> pictureProblem(const std::string& path);

// The same judgement on the bytes of a file.
std::optional<std::string> pictureBytesProblem(std::string_view bytes);

} // namespace sonmira::check
