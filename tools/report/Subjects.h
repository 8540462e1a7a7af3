// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/report/RunSummary.h"
#include "tools/report/Study.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::report {

// One subject of a study: every run with the subject's name, its trials pooled into one run.
struct StudySubject {
    std::string name;
    std::vector<std::size_t> runNumbers;
    Run trials;
};

// The subjects in the order their first run comes; runs of the same name are one subject.
std::vector<StudySubject> studySubjects(const std::vector<StudyRun>& runs);

// A figure across subjects: each subject counts once, however many trials it rests on.
struct AcrossSubjects {
    int n = 0;
    double mean = 0.0;
    // Need at least two subjects.
    std::optional<double> sd;
    std::optional<double> se;
    std::optional<double> low; // the 95 % interval mean ± t(0.975, n - 1) · SE
    std::optional<double> high;
};

// Nothing for no values.
std::optional<AcrossSubjects> acrossSubjects(const std::vector<double>& values);

// The figures of each subject that the study reports across subjects: H, F and percent
// correct from the raw rates, both d' from the rates as corrected for d'.
struct SubjectFigures {
    std::optional<double> hit;
    std::optional<double> falseAlarm;
    std::optional<double> percentCorrect;
    std::optional<double> differencing;
    std::optional<double> independentObservation;
};

SubjectFigures subjectFigures(const RunSummary& summary);

struct StudyAcrossSubjects {
    std::optional<AcrossSubjects> hit;
    std::optional<AcrossSubjects> falseAlarm;
    std::optional<AcrossSubjects> percentCorrect;
    std::optional<AcrossSubjects> differencing;
    std::optional<AcrossSubjects> independentObservation;
};

// Each figure over the subjects that have it (a subject without answers to same pairs has no
// F and no d').
StudyAcrossSubjects studyAcrossSubjects(const std::vector<StudySubject>& subjects);

} // namespace sonmira::report
