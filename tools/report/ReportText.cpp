// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ReportText.h"

#include "tools/report/RunSummary.h"
#include "tools/text/TextTable.h"

#include <optional>
#include <sstream>
#include <string_view>

namespace sonmira::report {
namespace {

using text::Align;
using text::fixed;
using text::TextTable;

constexpr std::string_view kLogLinearRule = "log-linear, (n + 0.5)/(N + 1)";

// Callers call this only when `answered` is above 0.
std::string proportion(const AnswerCount& count, int decimals) {
    return fixed(static_cast<double>(count.different) / count.answered, decimals);
}

// Without a rate, it returns a dash with the reason. With 15 of 20 answered "different", it reads
// "0.750  (15 of 20 different pairs answered "different")". The correction is added only when an
// estimate exists and was corrected.
std::string rateLine(const std::optional<double>& rate, const AnswerCount& count,
                     std::string_view kind, const std::optional<RateEstimate>& estimate) {
    if (!rate) {
        return "- (no answered " + std::string(kind) + " pairs)";
    }
    std::string line = fixed(*rate, 3) + "  (" + std::to_string(count.different) + " of " +
                       std::to_string(count.answered) + " " + std::string(kind) +
                       " pairs answered \"different\")";
    if (estimate && estimate->corrected) {
        line +=
            ", corrected to " + fixed(estimate->used, 3) + " (" + std::string(kLogLinearRule) + ")";
    }
    return line;
}

// The estimates exist only when the summary has a sensitivity.
std::optional<RateEstimate> hitEstimate(const RunSummary& summary) {
    return summary.sensitivity ? std::optional(summary.sensitivity->hit) : std::nullopt;
}

std::optional<RateEstimate> falseAlarmEstimate(const RunSummary& summary) {
    return summary.sensitivity ? std::optional(summary.sensitivity->falseAlarm) : std::nullopt;
}

// A run with zero trials gets an explanation. An empty stop reason means the run ran to its end.
std::string endText(const RunSummary& summary) {
    if (summary.trials == 0) {
        return "no trials (repeats 0, or the run ended before its first trial)";
    }
    return summary.stoppedReason.empty() ? "complete" : "stopped early: " + summary.stoppedReason;
}

// The same three cases as endText, in one word each for the TSV end column.
std::string tsvEnd(const RunSummary& summary) {
    return summary.trials == 0 ? "empty" : summary.stoppedReason.empty() ? "complete" : "stopped";
}

void writeRunFigures(std::ostream& out, const RunSummary& summary) {
    TextTable table({Align::Left, Align::Left});
    table.addRow({"Trials:", std::to_string(summary.trials)});
    table.addRow({"Answered:", std::to_string(summary.answered)});
    table.addRow({"Unanswered (-1):", std::to_string(summary.unanswered)});
    table.addRow({"End:", endText(summary)});
    table.addRow({"Hit rate H:", rateLine(summary.hitRate, summary.differentPairs, "different",
                                          hitEstimate(summary))});
    table.addRow({"False-alarm rate F:", rateLine(summary.falseAlarmRate, summary.samePairs, "same",
                                                  falseAlarmEstimate(summary))});
    table.addRow(
        {"Percent correct:", summary.percentCorrect ? fixed(*summary.percentCorrect, 1) : "-"});
    if (const auto& sensitivity = summary.sensitivity) {
        std::string differencing = fixed(sensitivity->differencing.dPrime, 3) +
                                   "  (k = " + fixed(sensitivity->differencing.k, 3) + ")";
        // Compares the rates d' was computed from, after any correction, and notes when H is no
        // higher than F.
        if (sensitivity->hit.used <= sensitivity->falseAlarm.used) {
            differencing += ", H does not exceed F";
        }
        table.addRow({"d' differencing:", differencing});
        table.addRow({"d' independent obs.:", fixed(sensitivity->independentObservation, 3)});
    } else {
        // Without answers to both kinds of pair there is no sensitivity, so the two d' rows become
        // one.
        table.addRow({"d':", "- (needs answers to both same and different pairs)"});
    }
    table.write(out, "  ");
}

// The pair table follows the run's figures after a blank line. A pair with no answers shows a dash
// for its proportion.
void writePairTable(std::ostream& out, const Run& run) {
    TextTable table({Align::Right, Align::Left, Align::Left, Align::Left, Align::Right,
                     Align::Right, Align::Right});
    table.addRow({"Pair", "Stim1", "Stim2", "Kind", "Trials", "Answered", "P(\"different\")"});
    for (const PairSummary& pair : summarisePairs(run)) {
        table.addRow({std::to_string(pair.pair), pair.stim1, pair.stim2,
                      pair.same ? "same" : "different", std::to_string(pair.trials),
                      std::to_string(pair.answers.answered),
                      pair.answers.answered > 0 ? proportion(pair.answers, 3) : "-"});
    }
    out << '\n';
    table.write(out, "  ");
}

// A missing value becomes an empty cell, so the row keeps its column count.
std::string tsvOptional(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "";
}

} // namespace

void writeTextReport(std::ostream& out, const std::string& fileName, const ResultsContent& content,
                     bool withPairs, std::size_t firstRun) {
    // Counts runs and left-out lines, choosing singular or plural wording by the count.
    out << "Results file: " << fileName << ", " << content.runs.size()
        << (content.runs.size() == 1 ? " run" : " runs");
    if (!content.problems.empty()) {
        out << ", " << content.problems.size()
            << (content.problems.size() == 1 ? " line" : " lines") << " left out";
    }
    out << '\n';
    for (std::size_t index = 0; index < content.runs.size(); ++index) {
        const Run& run = content.runs[index];
        // Runs are numbered from `firstRun`, so within a study the numbers go on across files.
        out << "\nRun " << firstRun + index << " (line " << run.firstLine << "), subject \""
            << run.subject << "\"\n";
        writeRunFigures(out, summarise(run));
        // A run without records gets no pair table.
        if (withPairs && !run.records.empty()) {
            writePairTable(out, run);
        }
    }
}

std::string_view tsvRunHeader() {
    return "run\tline\tsubject\ttrials\tanswered\tunanswered\tend\tdifferent_answered\t"
           "different_said_different\tH\tsame_answered\tsame_said_different\tF\t"
           "percent_correct\tH_used\tF_used\tcorrection\tdprime_differencing\tk\t"
           "dprime_independent";
}

// The correction column reads "log-linear" if either rate was corrected, and "none" otherwise.
std::string tsvRunColumns(std::size_t number, const Run& run) {
    const RunSummary summary = summarise(run);
    const auto& sensitivity = summary.sensitivity;
    const bool corrected =
        sensitivity && (sensitivity->hit.corrected || sensitivity->falseAlarm.corrected);
    std::ostringstream out;
    out << number << '\t' << run.firstLine << '\t' << run.subject << '\t' << summary.trials << '\t'
        << summary.answered << '\t' << summary.unanswered << '\t' << tsvEnd(summary) << '\t'
        << summary.differentPairs.answered << '\t' << summary.differentPairs.different << '\t'
        << tsvOptional(summary.hitRate, 6) << '\t' << summary.samePairs.answered << '\t'
        << summary.samePairs.different << '\t' << tsvOptional(summary.falseAlarmRate, 6) << '\t'
        << tsvOptional(summary.percentCorrect, 3) << '\t';
    if (sensitivity) {
        out << fixed(sensitivity->hit.used, 6) << '\t' << fixed(sensitivity->falseAlarm.used, 6)
            << '\t' << (corrected ? "log-linear" : "none") << '\t'
            << fixed(sensitivity->differencing.dPrime, 6) << '\t'
            << fixed(sensitivity->differencing.k, 6) << '\t'
            << fixed(sensitivity->independentObservation, 6);
    } else {
        // After the tab ending the percent-correct column, five more tabs make the six empty cells
        // of the sensitivity columns. The row then has the header's 20 columns.
        out << "\t\t\t\t\t";
    }
    return out.str();
}

std::string_view tsvPairHeader() {
    return "run\tpair\tstim1\tstim2\tkind\ttrials\tanswered\tsaid_different\t"
           "proportion_different";
}

// Unlike tsvRunColumns, each row here ends with its own line end.
std::string tsvPairRows(std::size_t number, const Run& run) {
    std::ostringstream out;
    for (const PairSummary& pair : summarisePairs(run)) {
        out << number << '\t' << pair.pair << '\t' << pair.stim1 << '\t' << pair.stim2 << '\t'
            << (pair.same ? "same" : "different") << '\t' << pair.trials << '\t'
            << pair.answers.answered << '\t' << pair.answers.different << '\t'
            << (pair.answers.answered > 0 ? proportion(pair.answers, 6) : "") << '\n';
    }
    return out.str();
}

// This writes a single file, so its runs are numbered from 1.
void writeTsvReport(std::ostream& out, const ResultsContent& content, bool withPairs) {
    out << tsvRunHeader() << '\n';
    for (std::size_t index = 0; index < content.runs.size(); ++index) {
        out << tsvRunColumns(index + 1, content.runs[index]) << '\n';
    }
    if (!withPairs) {
        return;
    }
    // A blank line separates the run table from the pair table.
    out << '\n' << tsvPairHeader() << '\n';
    for (std::size_t index = 0; index < content.runs.size(); ++index) {
        out << tsvPairRows(index + 1, content.runs[index]);
    }
}

} // namespace sonmira::report
