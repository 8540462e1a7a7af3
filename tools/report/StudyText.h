// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/Bootstrap.h"
#include "tools/report/Study.h"
#include "tools/report/TimingMatch.h"

#include <ostream>

namespace sonmira::report {

// The study at a glance: one row per run (file, line, subject, trials, answered, end, H, F,
// percent correct, both d' with their bootstrap intervals), the figures of all trials pooled,
// the subjects (runs of one name pooled) with the mean, SD, SE and 95 % t-interval across them,
// the figures per repetition of each run, then each file's runs in detail (as writeTextReport).
// With `timing` (the runs matched to timing logs), the subjects' response times and the
// response-time and timing section (writeTimingSection) as well.
void writeStudyText(std::ostream& out, const std::vector<StudyFile>& files,
                    const BootstrapSettings& bootstrap, bool withPairs,
                    const StudyTiming* timing = nullptr);

// The run table as tab-separated values (as writeTsvReport, runs numbered across the files,
// with the file and the intervals added as the last columns).
void writeStudyTsv(std::ostream& out, const std::vector<StudyFile>& files,
                   const BootstrapSettings& bootstrap, bool withPairs);

} // namespace sonmira::report
