// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace sonmira::report {

enum class PictureFormat { Svg, Png, Pdf };

// The format a plot file's name asks for: .png and .pdf in any case, SVG for any other name.
PictureFormat pictureFormatOf(const std::string& path);

// Renders the SVG picture `svg` with Qt's SVG renderer into a PNG at twice its size (sharp on a
// projector) or a PDF page of its size in points. Needs no display: without a Qt application
// it runs one on the offscreen platform for the call. Throws ResultsFileError naming the file
// when it cannot be written.
void renderSvgPicture(const std::string& path, std::string_view svg, PictureFormat format);

} // namespace sonmira::report
