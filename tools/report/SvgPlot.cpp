// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgPlot.h"

#include "tools/report/PlotLayout.h"
#include "tools/report/Subjects.h"
#include "tools/report/SvgFigure.h"
#include "tools/report/SvgTimeFigure.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace sonmira::report {
namespace {

using text::fixed;

// Written as UTF-8 bytes so the caption needs no special font handling.
constexpr std::string_view kDPrime = "d\xE2\x80\xB2";

// Length of a valid UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    // Reads byte 0 unchecked, so `text` must not be empty; xmlText only calls with text left.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // Lead bytes 0xC0 and 0xC1 and from 0xF5 up get length 0, as do bare continuation bytes 0x80
    // to 0xBF, since UTF-8 never begins a sequence with them.
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    // A sequence cut off by the end of the text counts as invalid, not as short.
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong three- and four-byte forms, surrogates and code points beyond U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)) {
        return 0;
    }
    return length;
}

// One takes the word as is, everything else adds an "s", so 0 gives "0 subjects".
std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + ' ' + word + (count == 1 ? "" : "s");
}

std::string subjectLabel(const StudySubject& subject) {
    std::string label = subject.name.empty() ? "(no name)" : subject.name;
    // Run numbers are added only for a subject with several runs, e.g. "A (runs 1, 3)".
    if (subject.runNumbers.size() > 1) {
        std::string runs;
        for (const std::size_t number : subject.runNumbers) {
            runs += (runs.empty() ? "" : ", ") + std::to_string(number);
        }
        label += " (runs " + runs + ")";
    }
    return label;
}

// `figure` must hold a value; low and high are set together, so checking low covers high.
std::string intervalText(const std::optional<AcrossSubjects>& figure) {
    std::string text = fixed(figure->mean, 2);
    if (figure->low) {
        text += " [" + fixed(*figure->low, 2) + ", " + fixed(*figure->high, 2) + "]";
    }
    return text;
}

std::string studyCaption(const std::vector<StudySubject>& subjects) {
    const StudyAcrossSubjects across = studyAcrossSubjects(subjects);
    if (!across.differencing) {
        return std::string(kDPrime) + ": none, it needs answers to same and different pairs";
    }
    // The count is that of subjects with a d', which may be fewer than all subjects.
    const int n = across.differencing->n;
    std::string caption =
        n == 1 ? std::string(kDPrime) + " of " + subjectLabel(subjects.front()) + ": "
               : "Mean " + std::string(kDPrime) + " of " + std::to_string(n) + " subjects: ";
    caption += "differencing " + intervalText(across.differencing) + ", independent observation " +
               intervalText(across.independentObservation);
    // The interval note is added only when there are intervals, that is from two subjects on.
    return n > 1 ? caption + " (95% t-intervals)" : caption;
}

std::string runCaption(const Run& run) {
    const RunSummary summary = summarise(run);
    // A run lacking same or different answers has no d' and gets the same "none" caption as the
    // study.
    if (!summary.sensitivity) {
        return std::string(kDPrime) + ": none, it needs answers to same and different pairs";
    }
    return std::string(kDPrime) + " of this run: differencing " +
           fixed(summary.sensitivity->differencing.dPrime, 2) + ", independent observation " +
           fixed(summary.sensitivity->independentObservation, 2);
}

void writeStudyFigure(std::ostream& out, const std::vector<StudyRun>& runs,
                      const PlotLayout& layout) {
    const std::vector<StudySubject> subjects = studySubjects(runs);
    std::vector<FigureSeries> series;
    for (const StudySubject& subject : subjects) {
        series.push_back({subjectLabel(subject), slotAnswers(layout, subject.trials)});
    }
    const FigureText text{
        "Proportion of \"different\" answers per pair: " + plural(subjects.size(), "subject") +
            ", " + plural(runs.size(), "run"),
        studyCaption(subjects)};
    writeSvgFigure(out, 0, text, layout, series);
}

// The caption of the response-time figure: the subjects' median RT of correct answers.
std::string timeCaption(const std::vector<std::string>& labels, const std::vector<double>& times) {
    // `labels` and `times` run in parallel, one entry per subject with a correct-answer median.
    const auto across = acrossSubjects(times);
    if (!across) {
        return "RT: none, no correct answer in a logged run";
    }
    if (across->n == 1) {
        return "Median RT of correct answers of " + labels.front() + ": " + fixed(across->mean, 1) +
               " ms";
    }
    std::string caption = "Mean of " + std::to_string(across->n) +
                          " subjects' median RT of correct answers: " + fixed(across->mean, 1) +
                          " ms";
    if (across->low) {
        caption +=
            " [" + fixed(*across->low, 1) + ", " + fixed(*across->high, 1) + "] (95% t-interval)";
    }
    return caption;
}

// Each subject with logged runs (all of them together), as in the study's figure.
void writeTimeFigure(std::ostream& out, double top, const std::vector<StudyRun>& runs,
                     const StudyTiming& timing, const PlotLayout& layout) {
    std::vector<TimeSeries> series;
    std::vector<std::string> labels;
    std::vector<double> correctTimes;
    std::size_t loggedRuns = 0;
    for (const StudySubject& subject : studySubjects(runs)) {
        const std::vector<TimedTrial> trials = timedTrials(subject, runs, timing);
        for (const std::size_t number : subject.runNumbers) {
            // Run numbers start at 1 and index the timing runs; every logged run of the subject is
            // counted, even when the subject then gives no series.
            loggedRuns += timing.runs[number - 1].timed() ? 1u : 0u;
        }
        // Subjects without timed trials get no series, so the figure may have fewer subjects than
        // the study figure.
        if (trials.empty()) {
            continue;
        }
        series.push_back({subjectLabel(subject), slotTimes(layout, trials)});
        // A subject with trials but no correct answer is plotted but left out of the caption's
        // mean.
        if (const auto time = correctMedian(trials)) {
            labels.push_back(subjectLabel(subject));
            correctTimes.push_back(*time);
        }
    }
    const FigureText text{"Median response time per pair: " + plural(series.size(), "subject") +
                              ", " + plural(loggedRuns, "logged run"),
                          timeCaption(labels, correctTimes)};
    writeSvgTimeFigure(out, top, text, layout, series);
}

void writeRunFigure(std::ostream& out, double top, const StudyRun& run, const PlotLayout& layout) {
    const FigureText text{"Run " + std::to_string(run.number) + " (" + run.file->name + ", line " +
                              std::to_string(run.run->firstLine) + "), subject \"" +
                              run.run->subject + "\"",
                          runCaption(*run.run)};
    // A run figure has a single series, so it is drawn thick with no mean or interval.
    writeSvgFigure(out, top, text, layout,
                   {{"run " + std::to_string(run.number), slotAnswers(layout, *run.run)}});
}

template <typename Write> void savePlot(const std::string& path, Write write) {
    // Binary mode writes the newlines unchanged; trunc replaces any older file at the path.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw ResultsFileError("cannot write plot \"" + path + "\": " + std::strerror(errno));
    }
    write(file);
    // Closing before the check flushes the buffer, so a failed final write is reported here and
    // not lost.
    file.close();
    if (!file) {
        throw ResultsFileError("cannot write plot \"" + path + "\": write error");
    }
}

// The SVG's opening: its size for `figures` figures (at least room for one), title, white
// background, and the note that there are no runs when the files held none.
void writeSvgStart(std::ostream& out, std::size_t figures, const std::string& title, bool noRuns) {
    // One figure height per figure, at least one; e.g. study, time and 3 run figures make 5 × 540
    // = 2700 px.
    const double height = kFigureHeight * static_cast<double>(std::max<std::size_t>(1, figures));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kFigureWidth << "\" height=\""
        << height << "\" viewBox=\"0 0 " << kFigureWidth << ' ' << height
        << "\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\">\n"
        << "<title>" << xmlText(title) << "</title>\n"
        << "<rect width=\"" << kFigureWidth << "\" height=\"" << height << "\" fill=\"white\"/>\n";
    if (noRuns) {
        out << "<text x=\"" << kFigureWidth / 2 << "\" y=\"" << kFigureHeight / 2
            << "\" text-anchor=\"middle\">no runs in " << xmlText(title) << "</text>\n";
    }
}

} // namespace

std::string xmlText(std::string_view text) {
    std::string escaped;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        const char first = text.front();
        // Invalid bytes and control bytes below 0x20, tab and newline among them, become the fixed
        // replacement bytes; only one byte is dropped, so decoding picks up again at the next
        // byte.
        if (length == 0 || (length == 1 && static_cast<unsigned char>(first) < 0x20)) {
            escaped += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        // Only the first byte is compared; multi-byte sequences never match these ASCII cases and
        // fall to the default, which copies them whole.
        switch (first) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // The apostrophe is copied unescaped, so this output is meant for text and
            // double-quoted attributes.
            escaped += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return escaped;
}

void writeStudySvgPlot(std::ostream& out, const std::vector<StudyFile>& files, PlotPanels panels,
                       const StudyTiming* timing) {
    const std::vector<StudyRun> runs = studyRuns(files);
    // Run figures are added only for two or more runs, since one run's figure would repeat the
    // study figure.
    const bool withRuns = panels == PlotPanels::StudyAndRuns && runs.size() > 1;
    const bool withTimes = timing != nullptr && !runs.empty();
    std::string title;
    for (const StudyFile& file : files) {
        title += (title.empty() ? "" : ", ") + file.name;
    }
    writeSvgStart(out,
                  (runs.empty() ? 0u : 1u) + (withTimes ? 1u : 0u) + (withRuns ? runs.size() : 0u),
                  title, runs.empty());
    if (!runs.empty()) {
        // One layout from all runs serves every figure, so the points of all figures share the
        // same x positions.
        const PlotLayout layout = plotLayout(runs);
        writeStudyFigure(out, runs, layout);
        double next = kFigureHeight;
        if (withTimes) {
            writeTimeFigure(out, next, runs, *timing, layout);
            next += kFigureHeight;
        }
        // Run figures start below the time figure when there is one, one figure height apart.
        for (std::size_t i = 0; withRuns && i < runs.size(); ++i) {
            writeRunFigure(out, next + kFigureHeight * static_cast<double>(i), runs[i], layout);
        }
    }
    out << "</svg>\n";
}

void saveStudySvgPlot(const std::string& path, const std::vector<StudyFile>& files,
                      const StudyTiming* timing) {
    savePlot(path, [&](std::ostream& out) {
        writeStudySvgPlot(out, files, PlotPanels::StudyAndRuns, timing);
    });
}

} // namespace sonmira::report
