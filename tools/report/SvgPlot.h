// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"
#include "tools/report/Study.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::report {

// An SVG picture of the files' runs. For a study of several runs, a first panel with the
// proportion of "different" answers per pair as one line per subject (all the subject's runs
// together) and a thick black line for all runs pooled; then one panel per run, numbered
// across the files: the proportion of "different" answers for each pair, same pairs as blue
// circles, different pairs as green squares, each marker with a tooltip naming the pair.
// Pairs without an answer are left out.
void writeStudySvgPlot(std::ostream& out, const std::vector<StudyFile>& files);
// Writes the plot to `path`. Throws ResultsFileError naming the file when it cannot be written.
void saveStudySvgPlot(const std::string& path, const std::vector<StudyFile>& files);

// Text made safe for XML: markup characters escaped, control characters and bytes that are
// not UTF-8 (names in a legacy code page) shown as U+FFFD.
std::string xmlText(std::string_view text);

} // namespace sonmira::report
