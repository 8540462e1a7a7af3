#pragma once

#include "tools/report/ResultsReader.h"

#include <ostream>
#include <string>
#include <string_view>

namespace sonmira::report {

// An SVG picture with one panel per run: the proportion of "different" answers for each pair,
// same pairs as blue circles, different pairs as green squares, each marker with a tooltip
// naming the pair. Pairs without an answer are left out.
void writeSvgPlot(std::ostream& out, const std::string& fileName, const ResultsContent& content);

// Writes the plot to `path`. Throws ResultsFileError naming the file when it cannot be written.
void saveSvgPlot(const std::string& path, const std::string& fileName,
                 const ResultsContent& content);

// Text made safe for XML: markup characters escaped, control characters and bytes that are
// not UTF-8 (names in a legacy code page) shown as U+FFFD.
std::string xmlText(std::string_view text);

} // namespace sonmira::report
