// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/ResultsReader.h"
#include "tools/report/Study.h"
#include "tools/report/TimingMatch.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::report {

enum class PlotPanels {
    StudyAndRuns, // the study's figure, then, with several runs, one figure per run
    StudyOnly,    // the study's figure alone, the one for a talk or a paper
};

// An SVG picture of the files' runs: the study's figure of the proportion of "different"
// answers per pair (see writeSvgFigure), each subject (all of the subject's runs together) with
// thin markers and the mean across subjects with its 95 % t-interval, the mean d' in the
// caption; with `timing`, the figure of the median response time per pair on the same x axis
// (see writeSvgTimeFigure); then one figure per run, numbered across the files. Every marker
// has a tooltip naming the pair and its counts.
void writeStudySvgPlot(std::ostream& out, const std::vector<StudyFile>& files,
                       PlotPanels panels = PlotPanels::StudyAndRuns,
                       const StudyTiming* timing = nullptr);
// Writes the plot to `path`. Throws ResultsFileError naming the file when it cannot be written.
void saveStudySvgPlot(const std::string& path, const std::vector<StudyFile>& files,
                      const StudyTiming* timing = nullptr);

// Text made safe for XML: markup characters escaped, control characters and bytes that are
// not UTF-8 (names in a legacy code page) shown as U+FFFD.
std::string xmlText(std::string_view text);

} // namespace sonmira::report
