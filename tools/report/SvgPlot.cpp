// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/SvgPlot.h"

#include "tools/report/RunSummary.h"
#include "tools/report/Study.h"
#include "tools/text/TextTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

namespace sonmira::report {
namespace {

using text::fixed;

constexpr double kWidth = 860;
constexpr double kPanelHeight = 340;
constexpr double kLeft = 70;
constexpr double kRight = 20;
constexpr double kTop = 56;
constexpr double kBottom = 50;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kPanelHeight - kTop - kBottom;
constexpr std::string_view kSameColour = "#1f4fd1";
constexpr std::string_view kDifferentColour = "#14913a";

// Length of a valid UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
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

// Steps of 1, 2 or 5 times a power of ten, so that at most about 20 pair numbers are labelled.
std::size_t tickStep(std::size_t pairs) {
    std::size_t scale = 1;
    for (;;) {
        for (const std::size_t factor : std::initializer_list<std::size_t>{1, 2, 5}) {
            if (pairs <= 20 * factor * scale) {
                return factor * scale;
            }
        }
        scale *= 10;
    }
}

void writeAxes(std::ostream& out, double top) {
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const double y = top + kTop + kPlotHeight * (1.0 - quarter / 4.0);
        out << "<line x1=\"" << kLeft << "\" y1=\"" << fixed(y, 1) << "\" x2=\""
            << kLeft + kPlotWidth << "\" y2=\"" << fixed(y, 1) << "\" stroke=\""
            << (quarter == 0 ? "#444" : "#ddd") << "\"/>\n"
            << "<text x=\"" << kLeft - 8 << "\" y=\"" << fixed(y + 4, 1)
            << "\" text-anchor=\"end\">" << fixed(quarter / 4.0, 2) << "</text>\n";
    }
    out << "<line x1=\"" << kLeft << "\" y1=\"" << top + kTop << "\" x2=\"" << kLeft << "\" y2=\""
        << top + kTop + kPlotHeight << "\" stroke=\"#444\"/>\n"
        << "<text transform=\"translate(18 " << fixed(top + kTop + kPlotHeight / 2, 1)
        << ") rotate(-90)\" text-anchor=\"middle\">P(\"different\")</text>\n"
        << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << top + kPanelHeight - 10
        << "\" text-anchor=\"middle\">pair</text>\n";
}

void writeLegend(std::ostream& out, double top) {
    const double y = top + 40;
    const double x = kLeft + kPlotWidth - 250;
    out << "<circle cx=\"" << x << "\" cy=\"" << y - 4 << "\" r=\"5\" fill=\"" << kSameColour
        << "\"/>\n<text x=\"" << x + 10 << "\" y=\"" << y << "\">same pair</text>\n"
        << "<rect x=\"" << x + 105 << "\" y=\"" << y - 9 << "\" width=\"10\" height=\"10\" fill=\""
        << kDifferentColour << "\"/>\n<text x=\"" << x + 120 << "\" y=\"" << y
        << "\">different pair</text>\n";
}

void writePanel(std::ostream& out, std::size_t number, const Run& run, double top) {
    out << "<text x=\"" << kLeft << "\" y=\"" << top + 22 << "\" font-size=\"15\">Run " << number
        << ", subject \"" << xmlText(run.subject)
        << "\": proportion of \"different\" answers per pair</text>\n";
    writeAxes(out, top);
    writeLegend(out, top);

    const std::vector<PairSummary> pairs = summarisePairs(run);
    if (pairs.empty()) {
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << top + kTop + kPlotHeight / 2
            << "\" text-anchor=\"middle\">no trials</text>\n";
        return;
    }
    const double slot = kPlotWidth / static_cast<double>(pairs.size());
    const double size = std::clamp(slot * 0.4, 1.5, 5.0);
    const std::size_t step = tickStep(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const PairSummary& pair = pairs[i];
        const double x = kLeft + slot * (static_cast<double>(i) + 0.5);
        if (i % step == 0) {
            out << "<text x=\"" << fixed(x, 1) << "\" y=\"" << top + kTop + kPlotHeight + 18
                << "\" text-anchor=\"middle\">" << pair.pair << "</text>\n";
        }
        if (pair.answers.answered == 0) {
            continue;
        }
        const double p = static_cast<double>(pair.answers.different) / pair.answers.answered;
        const double y = top + kTop + kPlotHeight * (1.0 - p);
        const std::string tooltip =
            "<title>pair " + std::to_string(pair.pair) + ": " + xmlText(pair.stim1) + ", " +
            xmlText(pair.stim2) + ": " + std::to_string(pair.answers.different) + " of " +
            std::to_string(pair.answers.answered) + " \"different\"</title>";
        if (pair.same) {
            out << "<circle cx=\"" << fixed(x, 2) << "\" cy=\"" << fixed(y, 2) << "\" r=\""
                << fixed(size, 2) << "\" fill=\"" << kSameColour << "\">" << tooltip
                << "</circle>\n";
        } else {
            out << "<rect x=\"" << fixed(x - size, 2) << "\" y=\"" << fixed(y - size, 2)
                << "\" width=\"" << fixed(2 * size, 2) << "\" height=\"" << fixed(2 * size, 2)
                << "\" fill=\"" << kDifferentColour << "\">" << tooltip << "</rect>\n";
        }
    }
}

constexpr std::string_view kPalette[] = {"#d1495b", "#00798c", "#edae49", "#66a182",
                                         "#8d5a97", "#2e4057", "#e07a5f", "#3d85c6"};

struct Line {
    std::string label;
    std::string colour;
    double width = 1.5;
    std::map<std::int64_t, AnswerCount> byPair;
};

Line lineOf(std::string label, std::string_view colour, double width, const Run& run) {
    Line line{std::move(label), std::string(colour), width, {}};
    for (const PairSummary& pair : summarisePairs(run)) {
        if (pair.answers.answered > 0) {
            line.byPair[pair.pair] = pair.answers;
        }
    }
    return line;
}

// One line per subject over all of the subject's runs, and the pooled line last, on top.
std::vector<Line> studyLines(const std::vector<StudyRun>& runs) {
    std::vector<std::string> subjects;
    for (const StudyRun& run : runs) {
        if (std::find(subjects.begin(), subjects.end(), run.run->subject) == subjects.end()) {
            subjects.push_back(run.run->subject);
        }
    }
    std::vector<Line> lines;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        std::vector<StudyRun> own;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(own),
                     [&](const StudyRun& run) { return run.run->subject == subjects[i]; });
        lines.push_back(lineOf("subject \"" + subjects[i] + "\"", kPalette[i % std::size(kPalette)],
                               1.5, pooledRun(own)));
    }
    lines.push_back(lineOf("all runs pooled", "#000000", 3.0, pooledRun(runs)));
    return lines;
}

void writeStudyPanel(std::ostream& out, const std::vector<StudyRun>& runs) {
    const std::vector<Line> lines = studyLines(runs);
    out << "<text x=\"" << kLeft << "\" y=\"22\" font-size=\"15\">All " << runs.size()
        << " runs: proportion of \"different\" answers per pair, one line per subject</text>\n";
    writeAxes(out, 0);
    std::vector<std::int64_t> pairs;
    for (const auto& [pair, count] : lines.back().byPair) {
        pairs.push_back(pair);
    }
    if (pairs.empty()) {
        return;
    }
    const double slot = kPlotWidth / static_cast<double>(pairs.size());
    const std::size_t step = tickStep(pairs.size());
    const auto xOf = [&](std::int64_t pair) {
        const auto at = std::lower_bound(pairs.begin(), pairs.end(), pair) - pairs.begin();
        return kLeft + slot * (static_cast<double>(at) + 0.5);
    };
    for (std::size_t i = 0; i < pairs.size(); i += step) {
        out << "<text x=\"" << fixed(xOf(pairs[i]), 1) << "\" y=\"" << kTop + kPlotHeight + 18
            << "\" text-anchor=\"middle\">" << pairs[i] << "</text>\n";
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        out << "<g><title>" << xmlText(line.label) << "</title>\n<polyline fill=\"none\" stroke=\""
            << line.colour << "\" stroke-width=\"" << line.width << "\" points=\"";
        for (const auto& [pair, count] : line.byPair) {
            const double p = static_cast<double>(count.different) / count.answered;
            out << fixed(xOf(pair), 2) << ',' << fixed(kTop + kPlotHeight * (1.0 - p), 2) << ' ';
        }
        out << "\"/>\n</g>\n";
        const double y = kTop + 14.0 * static_cast<double>(i + 1);
        out << "<line x1=\"" << kLeft + kPlotWidth - 180 << "\" y1=\"" << y - 4 << "\" x2=\""
            << kLeft + kPlotWidth - 160 << "\" y2=\"" << y - 4 << "\" stroke=\"" << line.colour
            << "\" stroke-width=\"" << line.width << "\"/>\n<text x=\"" << kLeft + kPlotWidth - 155
            << "\" y=\"" << y << "\">" << xmlText(line.label) << "</text>\n";
    }
}

template <typename Write> void savePlot(const std::string& path, Write write) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw ResultsFileError("cannot write plot \"" + path + "\": " + std::strerror(errno));
    }
    write(file);
    file.close();
    if (!file) {
        throw ResultsFileError("cannot write plot \"" + path + "\": write error");
    }
}

} // namespace

std::string xmlText(std::string_view text) {
    std::string escaped;
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        const char first = text.front();
        if (length == 0 || (length == 1 && static_cast<unsigned char>(first) < 0x20)) {
            escaped += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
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
            escaped += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return escaped;
}

namespace {

// The SVG's opening: its size for `panels` panels (at least room for one), title, white
// background, and the note that there are no runs when the file held none.
void writeSvgStart(std::ostream& out, std::size_t panels, const std::string& title, bool noRuns) {
    const double height = kPanelHeight * static_cast<double>(std::max<std::size_t>(1, panels));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << height << "\" viewBox=\"0 0 " << kWidth << ' ' << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>" << xmlText(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    if (noRuns) {
        out << "<text x=\"" << kWidth / 2 << "\" y=\"" << kPanelHeight / 2
            << "\" text-anchor=\"middle\">no runs in " << xmlText(title) << "</text>\n";
    }
}

} // namespace

void writeStudySvgPlot(std::ostream& out, const std::vector<StudyFile>& files) {
    const std::vector<StudyRun> runs = studyRuns(files);
    const std::size_t studyPanels = runs.size() > 1 ? 1 : 0;
    std::string title;
    for (const StudyFile& file : files) {
        title += (title.empty() ? "" : ", ") + file.name;
    }
    writeSvgStart(out, studyPanels + runs.size(), title, runs.empty());
    if (studyPanels > 0) {
        writeStudyPanel(out, runs);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        writePanel(out, runs[i].number, *runs[i].run,
                   kPanelHeight * static_cast<double>(studyPanels + i));
    }
    out << "</svg>\n";
}

void saveStudySvgPlot(const std::string& path, const std::vector<StudyFile>& files) {
    savePlot(path, [&](std::ostream& out) { writeStudySvgPlot(out, files); });
}

} // namespace sonmira::report
