// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/StudyText.h"

#include "tools/report/ReportText.h"
#include "tools/report/Subjects.h"
#include "tools/report/TimingText.h"
#include "tools/text/TextTable.h"

#include <optional>

namespace sonmira::report {
namespace {

using text::Align;
using text::fixed;
using text::TextTable;

// The pooled figures get stream 0; runs count from 1.
constexpr std::uint64_t kPooledStream = 0;

// "-" stands for a figure that could not be computed.
std::string optionalFixed(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "-";
}

// A run with no trials is "empty"; otherwise any stoppedReason makes it "stopped".
std::string endWord(const RunSummary& summary) {
    return summary.trials == 0 ? "empty" : summary.stoppedReason.empty() ? "complete" : "stopped";
}

// The bracket is added only when an interval exists.
std::string withInterval(double estimate, const std::optional<Interval>& interval) {
    std::string cell = fixed(estimate, 2);
    if (interval) {
        cell += " [" + fixed(interval->low, 2) + ", " + fixed(interval->high, 2) + "]";
    }
    return cell;
}

struct Figures {
    RunSummary summary;
    std::optional<DPrimeIntervals> intervals;
};

// The stream passed on is the run number, and 0 for the pooled row, so no two rows of the table
// pass the same stream value.
Figures figuresOf(const Run& run, const BootstrapSettings& bootstrap, std::uint64_t stream) {
    Figures figures{summarise(run), std::nullopt};
    figures.intervals = bootstrapDPrime(figures.summary.differentPairs, figures.summary.samePairs,
                                        bootstrap, stream);
    return figures;
}

// The cells are, in order, trials, answered, H, F, PC and two d' cells. The run table indexes them
// 0 to 6. Both d' cells need a sensitivity and intervals; otherwise each is "-".
std::vector<std::string> figureCells(const Figures& figures) {
    const RunSummary& s = figures.summary;
    std::vector<std::string> cells{std::to_string(s.trials), std::to_string(s.answered),
                                   optionalFixed(s.hitRate, 3), optionalFixed(s.falseAlarmRate, 3),
                                   optionalFixed(s.percentCorrect, 1)};
    if (s.sensitivity && figures.intervals) {
        cells.push_back(
            withInterval(s.sensitivity->differencing.dPrime, figures.intervals->differencing));
        cells.push_back(withInterval(s.sensitivity->independentObservation,
                                     figures.intervals->independentObservation));
    } else {
        cells.insert(cells.end(), {"-", "-"});
    }
    return cells;
}

// Twelve alignments match the twelve header cells. Every row below must supply twelve cells in the
// same order.
void writeRunTable(std::ostream& out, const std::vector<StudyRun>& runs,
                   const BootstrapSettings& bootstrap) {
    TextTable table({Align::Right, Align::Left, Align::Right, Align::Left, Align::Right,
                     Align::Right, Align::Left, Align::Right, Align::Right, Align::Right,
                     Align::Left, Align::Left});
    table.addRow({"Run", "File", "Line", "Subject", "Trials", "Answered", "End", "H", "F", "PC",
                  "d' differencing [95%]", "d' indep. obs. [95%]"});
    for (const StudyRun& run : runs) {
        const Figures figures = figuresOf(*run.run, bootstrap, run.number);
        const std::vector<std::string> cells = figureCells(figures);
        table.addRow({std::to_string(run.number), run.file->name,
                      std::to_string(run.run->firstLine), run.run->subject, cells[0], cells[1],
                      endWord(figures.summary), cells[2], cells[3], cells[4], cells[5], cells[6]});
    }
    // The pooled row summarises every run's records concatenated, so it has no file, line or end
    // word.
    const Figures pooled = figuresOf(pooledRun(runs), bootstrap, kPooledStream);
    const std::vector<std::string> cells = figureCells(pooled);
    table.addRow({"all", "", "", "(trials pooled)", cells[0], cells[1], "", cells[2], cells[3],
                  cells[4], cells[5], cells[6]});
    table.write(out, "  ");
}

// Repetitions are shown from 1. This table has point d' values only, without bootstrap intervals.
void writeRepetitionTable(std::ostream& out, const std::vector<StudyRun>& runs) {
    TextTable table({Align::Right, Align::Left, Align::Right, Align::Right, Align::Right,
                     Align::Right, Align::Right, Align::Right, Align::Right});
    table.addRow({"Run", "Subject", "Repetition", "Trials", "Answered", "H", "F", "d' differencing",
                  "d' indep. obs."});
    for (const StudyRun& run : runs) {
        for (const RepetitionSummary& repetition : summariseRepetitions(*run.run)) {
            const RunSummary& s = repetition.summary;
            const auto& sensitivity = s.sensitivity;
            table.addRow({std::to_string(run.number), run.run->subject,
                          std::to_string(repetition.repetition + 1), std::to_string(s.trials),
                          std::to_string(s.answered), optionalFixed(s.hitRate, 3),
                          optionalFixed(s.falseAlarmRate, 3),
                          sensitivity ? fixed(sensitivity->differencing.dPrime, 2) : "-",
                          sensitivity ? fixed(sensitivity->independentObservation, 2) : "-"});
        }
    }
    table.write(out, "  ");
}

// Example: {1, 3, 4} gives "1, 3, 4".
std::string runList(const std::vector<std::size_t>& numbers) {
    std::string list;
    for (const std::size_t number : numbers) {
        list += (list.empty() ? "" : ", ") + std::to_string(number);
    }
    return list;
}

// The subject's median response time of correct answers, over all the subject's logged runs.
std::optional<double> subjectResponseTime(const StudySubject& subject,
                                          const std::vector<StudyRun>& runs,
                                          const StudyTiming& timing) {
    return correctMedian(timedTrials(subject, runs, timing));
}

// The RT column is added to the alignments, the header and each row only when timing exists. This
// keeps the column counts equal.
void writeSubjectTable(std::ostream& out, const std::vector<StudySubject>& subjects,
                       const std::vector<StudyRun>& runs, const StudyTiming* timing) {
    std::vector<Align> align{Align::Left,  Align::Left,  Align::Right, Align::Right, Align::Right,
                             Align::Right, Align::Right, Align::Right, Align::Right};
    std::vector<std::string> header{"Subject", "Runs", "Trials",          "Answered",      "H",
                                    "F",       "PC",   "d' differencing", "d' indep. obs."};
    if (timing) {
        align.push_back(Align::Right);
        header.push_back("RT correct");
    }
    TextTable table(align);
    table.addRow(header);
    for (const StudySubject& subject : subjects) {
        // The subject's trials are summarised as one run, so counts and rates pool all of the
        // subject's runs.
        const RunSummary s = summarise(subject.trials);
        const SubjectFigures figures = subjectFigures(s);
        std::vector<std::string> row{subject.name,
                                     runList(subject.runNumbers),
                                     std::to_string(s.trials),
                                     std::to_string(s.answered),
                                     optionalFixed(figures.hit, 3),
                                     optionalFixed(figures.falseAlarm, 3),
                                     optionalFixed(figures.percentCorrect, 1),
                                     optionalFixed(figures.differencing, 2),
                                     optionalFixed(figures.independentObservation, 2)};
        if (timing) {
            row.push_back(optionalFixed(subjectResponseTime(subject, runs, *timing), 2));
        }
        table.addRow(row);
    }
    table.write(out, "  ");
}

// With no figure the row shows n 0 and dashes in the other four columns. When a low bound is
// present the high bound is read too.
void addAcrossRow(TextTable& table, const std::string& name,
                  const std::optional<AcrossSubjects>& figure, int decimals) {
    if (!figure) {
        table.addRow({name, "0", "-", "-", "-", "-"});
        return;
    }
    // Every subject with the same value: the interval would be one point, which reads as
    // certainty; there is no spread to build it from.
    const std::string interval = figure->sd && *figure->sd == 0 ? "n/a (SD 0)"
                                 : figure->low ? "[" + fixed(*figure->low, decimals) + ", " +
                                                     fixed(*figure->high, decimals) + "]"
                                               : "-";
    table.addRow({name, std::to_string(figure->n), fixed(figure->mean, decimals),
                  optionalFixed(figure->sd, decimals), optionalFixed(figure->se, decimals),
                  interval});
}

// The outer optional says whether timing exists, and the RT row is left out when it does not. An
// empty inner value still prints the row, with n 0.
void writeAcrossSubjectsTable(std::ostream& out, const StudyAcrossSubjects& across,
                              const std::optional<std::optional<AcrossSubjects>>& responseTime) {
    TextTable table(
        {Align::Left, Align::Right, Align::Right, Align::Right, Align::Right, Align::Left});
    table.addRow({"Figure", "n", "Mean", "SD", "SE", "95% t-interval"});
    addAcrossRow(table, "H", across.hit, 3);
    addAcrossRow(table, "F", across.falseAlarm, 3);
    addAcrossRow(table, "PC", across.percentCorrect, 1);
    addAcrossRow(table, "d' differencing", across.differencing, 2);
    addAcrossRow(table, "d' indep. obs.", across.independentObservation, 2);
    if (responseTime) {
        addAcrossRow(table, "RT correct (ms)", *responseTime, 2);
    }
    table.write(out, "  ");
}

void writeSubjectSection(std::ostream& out, const std::vector<StudyRun>& runs,
                         const StudyTiming* timing) {
    const std::vector<StudySubject> subjects = studySubjects(runs);
    out << "\nSubjects: " << subjects.size() << " (the runs of one subject name pooled into one "
        << "row):\n";
    writeSubjectTable(out, subjects, runs, timing);
    out << "H, F and PC of a subject's pooled answered trials; d' from them, a rate of 0 or 1 "
           "corrected as above.\n";
    // Stays empty without timing, so writeAcrossSubjectsTable omits the RT row.
    std::optional<std::optional<AcrossSubjects>> responseTime;
    if (timing) {
        // Errors are few and slow for reasons of their own; the correct answers' median is the
        // response time studies compare across subjects.
        out << "RT correct: median rt_offset_ms (ms) of the subject's hits and correct "
               "rejections in logged runs.\n";
        // Subjects without a correct logged answer add no time, so n counts only subjects with
        // one.
        std::vector<double> times;
        for (const StudySubject& subject : subjects) {
            if (const auto time = subjectResponseTime(subject, runs, *timing)) {
                times.push_back(*time);
            }
        }
        responseTime = acrossSubjects(times);
    }
    out << "\nAcross subjects (each subject counts once; n subjects with the figure; SD with n - "
           "1; "
           "SE = SD/sqrt(n);\n95% interval mean +- t(0.975, n - 1) SE):\n";
    writeAcrossSubjectsTable(out, studyAcrossSubjects(subjects), responseTime);
}

// A lone tab still fills both columns with empty cells, keeping every TSV row the same width.
std::string tsvInterval(const std::optional<DPrimeIntervals>& intervals, bool differencing) {
    if (!intervals) {
        return "\t";
    }
    const Interval& interval =
        differencing ? intervals->differencing : intervals->independentObservation;
    return fixed(interval.low, 6) + '\t' + fixed(interval.high, 6);
}

} // namespace

// Sections are written in this order: runs, subjects, timing if logged, repetitions, then each
// file's own report.
void writeStudyText(std::ostream& out, const std::vector<StudyFile>& files,
                    const BootstrapSettings& bootstrap, bool withPairs, const StudyTiming* timing) {
    const std::vector<StudyRun> runs = studyRuns(files);
    out << "Study: " << files.size() << (files.size() == 1 ? " results file, " : " results files, ")
        << runs.size() << (runs.size() == 1 ? " run" : " runs") << "\n\n";
    writeRunTable(out, runs, bootstrap);
    out << "\nH and F count answered trials only; a rate of 0 or 1 is corrected to "
           "(n + 0.5)/(N + 1) for d'.\n95% intervals: percentile bootstrap, "
        << bootstrap.resamples << " resamples of each run's answered trials (same and different "
        << "pairs apart), seed " << bootstrap.seed << ".\nThe \"all\" row pools the trials of "
        << "every run; the figures across subjects below are those a paper reports.\n";
    writeSubjectSection(out, runs, timing);
    if (timing) {
        writeTimingSection(out, runs, *timing);
    }
    out << "\nPer repetition (Num divided by the "
        << "number of pairs, the highest pair index plus one):\n";
    writeRepetitionTable(out, runs);
    // Numbering continues across files so each file's report uses the study's run numbers.
    // Example: a first file with 3 runs makes the second start at 4.
    std::size_t firstRun = 1;
    for (const StudyFile& file : files) {
        out << '\n';
        writeTextReport(out, file.name, file.content, withPairs, firstRun);
        firstRun += file.content.runs.size();
    }
}

void writeStudyTsv(std::ostream& out, const std::vector<StudyFile>& files,
                   const BootstrapSettings& bootstrap, bool withPairs) {
    const std::vector<StudyRun> runs = studyRuns(files);
    out << tsvRunHeader()
        << "\tfile\tdprime_differencing_low\tdprime_differencing_high\t"
           "dprime_independent_low\tdprime_independent_high\n";
    // bootstrapDPrime gets the same counts, settings and stream as the text run table passes for
    // the same run.
    for (const StudyRun& run : runs) {
        const RunSummary summary = summarise(*run.run);
        const auto intervals =
            bootstrapDPrime(summary.differentPairs, summary.samePairs, bootstrap, run.number);
        out << tsvRunColumns(run.number, *run.run) << '\t' << run.file->name << '\t'
            << tsvInterval(intervals, true) << '\t' << tsvInterval(intervals, false) << '\n';
    }
    // Pair rows are written only on request, after a blank line and their own header.
    if (!withPairs) {
        return;
    }
    out << '\n' << tsvPairHeader() << '\n';
    for (const StudyRun& run : runs) {
        out << tsvPairRows(run.number, *run.run);
    }
}

} // namespace sonmira::report
