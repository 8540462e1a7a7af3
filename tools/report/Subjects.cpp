// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/Subjects.h"

#include "tools/report/StudentT.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sonmira::report {

// Subjects keep the order of their first run, and each run is matched to a known subject by a
// linear search on the exact name. So runs with an empty name all fall into one subject, and names
// differing only in case stay apart.
std::vector<StudySubject> studySubjects(const std::vector<StudyRun>& runs) {
    std::vector<StudySubject> subjects;
    for (const StudyRun& run : runs) {
        auto subject =
            std::find_if(subjects.begin(), subjects.end(),
                         [&](const StudySubject& known) { return known.name == run.run->subject; });
        if (subject == subjects.end()) {
            // Only the name is set here; the run numbers and records are appended below, so the
            // pooled Run has nothing but records filled.
            subjects.push_back({run.run->subject, {}, {}});
            subject = subjects.end() - 1;
        }
        subject->runNumbers.push_back(run.number);
        // Records are appended in run order, so a subject with runs 2 and 5 holds run 2's trials
        // first, then run 5's.
        subject->trials.records.insert(subject->trials.records.end(), run.run->records.begin(),
                                       run.run->records.end());
    }
    return subjects;
}

std::optional<AcrossSubjects> acrossSubjects(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    AcrossSubjects figure;
    figure.n = static_cast<int>(values.size());
    figure.mean = std::accumulate(values.begin(), values.end(), 0.0) / figure.n;
    // With a single value there is no spread, so sd, se, low and high stay empty and callers show
    // the mean alone.
    if (figure.n < 2) {
        return figure;
    }
    double squares = 0.0;
    for (const double value : values) {
        squares += (value - figure.mean) * (value - figure.mean);
    }
    // Sample SD with n − 1. For values 1, 2, 3: mean 2, squares 2, SD 1, SE 0.577, t(0.975, 2) ≈
    // 4.303, interval 2 ± 2.48.
    const double sd = std::sqrt(squares / (figure.n - 1));
    const double se = sd / std::sqrt(static_cast<double>(figure.n));
    const double t = studentTQuantile(0.975, figure.n - 1);
    figure.sd = sd;
    figure.se = se;
    figure.low = figure.mean - t * se;
    figure.high = figure.mean + t * se;
    return figure;
}

SubjectFigures subjectFigures(const RunSummary& summary) {
    SubjectFigures figures{summary.hitRate, summary.falseAlarmRate, summary.percentCorrect, {}, {}};
    // Without sensitivity, both d' fields stay empty, so this subject drops out of the d' figures
    // but still counts for H and percent correct.
    if (summary.sensitivity) {
        figures.differencing = summary.sensitivity->differencing.dPrime;
        figures.independentObservation = summary.sensitivity->independentObservation;
    }
    return figures;
}

StudyAcrossSubjects studyAcrossSubjects(const std::vector<StudySubject>& subjects) {
    std::vector<SubjectFigures> figures;
    for (const StudySubject& subject : subjects) {
        figures.push_back(subjectFigures(summarise(subject.trials)));
    }
    // Each figure is gathered over only the subjects that have it, so the n of H and the n of d'
    // can differ within one study.
    const auto over = [&](std::optional<double> SubjectFigures::*field) {
        std::vector<double> values;
        for (const SubjectFigures& one : figures) {
            if (one.*field) {
                values.push_back(*(one.*field));
            }
        }
        return acrossSubjects(values);
    };
    return {over(&SubjectFigures::hit), over(&SubjectFigures::falseAlarm),
            over(&SubjectFigures::percentCorrect), over(&SubjectFigures::differencing),
            over(&SubjectFigures::independentObservation)};
}

} // namespace sonmira::report
