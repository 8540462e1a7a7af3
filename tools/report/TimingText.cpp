// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/TimingText.h"

#include "tools/text/TextTable.h"

namespace sonmira::report {
namespace {

using text::Align;
using text::fixed;
using text::TextTable;

// Indexed like the spreads responseTimes returns, so name i labels spreads[i]; the array size ties
// the names to kTrialOutcomeCount.
constexpr std::string_view kOutcomeNames[kTrialOutcomeCount] = {"hit", "miss", "false alarm",
                                                                "correct rejection"};

// An empty value prints as "-"; 412.5 prints as "412.50".
std::string milliseconds(const std::optional<double>& value) {
    return value ? fixed(*value, 2) : "-";
}

// The word takes an "s" for every count but 1: "1 gap", "0 gaps", "36 gaps".
std::string counted(std::size_t count, std::string_view word) {
    return std::to_string(count) + ' ' + std::string(word) + (count == 1 ? "" : "s");
}

// Adds kTrialOutcomeCount rows, one per outcome, and puts the run and subject only on the first so
// the block reads as one group.
void addTimeRows(TextTable& table, const std::string& run, const std::string& subject,
                 const std::vector<TimedTrial>& trials) {
    const auto spreads = responseTimes(trials);
    for (std::size_t i = 0; i < kTrialOutcomeCount; ++i) {
        const TimeSpread& spread = spreads[i];
        table.addRow({i == 0 ? run : "", i == 0 ? subject : "", std::string(kOutcomeNames[i]),
                      std::to_string(spread.n), milliseconds(spread.median),
                      milliseconds(spread.lowerQuartile), milliseconds(spread.upperQuartile),
                      milliseconds(spread.interquartileRange())});
    }
}

std::string runName(const StudyRun& run) {
    return "Run " + std::to_string(run.number) + " (" + run.file->name + ", line " +
           std::to_string(run.run->firstLine) + ")";
}

} // namespace

// With 36 of 36 exact the text reads "36 gaps exact to the frame", with 35 exact "35 of 36 gaps
// exact to the frame".
std::string timingLine(const TimingCounts& counts) {
    const std::string gaps =
        counts.exactGaps == counts.gaps
            ? counted(counts.gaps, "gap")
            : std::to_string(counts.exactGaps) + " of " + counted(counts.gaps, "gap");
    return counted(counts.sounds, "sound") + ", " + gaps + " exact to the frame, " +
           std::to_string(counts.late) + " late, " +
           counted(static_cast<std::size_t>(counts.underruns), "underrun");
}

// One pass over the runs fills the table, the per-run lines and the unlogged list; the sections
// are then written in a fixed order.
void writeTimingSection(std::ostream& out, const std::vector<StudyRun>& runs,
                        const StudyTiming& timing) {
    TextTable table({Align::Right, Align::Left, Align::Left, Align::Right, Align::Right,
                     Align::Right, Align::Right, Align::Right});
    table.addRow({"Run", "Subject", "Outcome", "n", "Median", "Q1", "Q3", "IQR"});
    std::vector<TimedTrial> pooled;
    std::vector<std::string> timingLines;
    std::vector<std::string> unlogged;
    for (const StudyRun& run : runs) {
        // Run numbers count from 1 in the order of timing.runs, so number n reads entry n - 1.
        const RunTiming& runTiming = timing.runs[run.number - 1];
        if (!runTiming.timed()) {
            unlogged.push_back(runName(run) + ", subject \"" + run.run->subject +
                               "\": no log rows match it");
            continue;
        }
        const std::vector<TimedTrial> trials = timedTrials(*run.run, runTiming);
        addTimeRows(table, std::to_string(run.number), run.run->subject, trials);
        // The pooled trials feed both the "all" table rows and the closing "All" timing line.
        pooled.insert(pooled.end(), trials.begin(), trials.end());
        std::string line = "Run " + std::to_string(run.number) + " (" + runTiming.logName +
                           "): " + timingLine(timingCounts(trials));
        // A run with 38 records and 36 timed trials gets "; 2 of 38 trials without a log row".
        if (trials.size() < run.run->records.size()) {
            line += "; " + std::to_string(run.run->records.size() - trials.size()) + " of " +
                    counted(run.run->records.size(), "trial") + " without a log row";
        }
        timingLines.push_back(line);
    }
    out << "\nResponse times from the timing logs (rt_offset_ms: ms from the end of the second "
           "sound to the\nclick, negative for a click during it), per outcome:\n";
    // With no timed trials the table, which would hold only its header, is not written at all.
    if (!pooled.empty()) {
        addTimeRows(table, "all", "(trials pooled)", pooled);
        table.write(out, "  ");
        out << "A hit is \"different\" to a pair whose names differ, a false alarm \"different\" "
               "to a same pair,\nas for H and F. Quartiles by R's default (type 7); IQR = Q3 - "
               "Q1.\n";
    } else {
        out << "  none: no run of the results files has log rows\n";
    }
    out << "\nTiming of the logged runs:\n";
    for (const std::string& line : timingLines) {
        out << "  " << line << '\n';
    }
    // The "All" line is written even when no run was logged, then counting an empty set of trials.
    out << "  All: " << timingLine(timingCounts(pooled)) << '\n';
    if (!unlogged.empty()) {
        out << "\nRuns without a timing log:\n";
        for (const std::string& line : unlogged) {
            out << "  " << line << '\n';
        }
    }
    if (!timing.unmatched.empty()) {
        out << "\nLog rows that match no results block (left out):\n";
        for (const UnmatchedLogRun& rows : timing.unmatched) {
            out << "  " << rows.logName << ':' << rows.firstLine;
            // A run spanning several log lines shows as "log.csv:12-47", one on a single line as
            // "log.csv:12".
            if (rows.lastLine != rows.firstLine) {
                out << '-' << rows.lastLine;
            }
            out << ": " << counted(rows.rows, "row") << " of the run started " << rows.runStart
                << ", subject \"" << rows.subject << "\", results file \"" << rows.resultsFile
                << "\"\n";
        }
    }
}

} // namespace sonmira::report
