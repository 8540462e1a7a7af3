// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ResultsReader.h"

#include "run/ResultsFormat.h"
#include "tools/report/InputFile.h"

#include <optional>

namespace sonmira::report {
namespace {

namespace results = run::results;

// Builds ResultsContent one line at a time. Every record joins the last run opened, and
// m_subjectSeen says whether that run already has its subject, so a second subject line opens a
// new run.
class Parser {
public:
    // Moves the content out, leaving the parser's copy moved-from. Call it once, after the last
    // line.
    ResultsContent take() { return std::move(m_content); }

    // Blank lines are skipped, so spacing between blocks raises no problem. Run separators are
    // tested first, then subject lines, then the remaining header lines; anything else must be a
    // record.
    void line(std::size_t number, std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (results::isRunSeparator(text)) {
            startRun(number);
        } else if (const auto name = results::subjectOf(text)) {
            subject(number, *name);
        } else if (!results::isHeaderLine(text)) {
            record(number, text);
        }
        // Other header lines (the column names) carry nothing to read.
    }

private:
    void startRun(std::size_t number) {
        m_content.runs.push_back(Run{number, {}, {}});
        m_subjectSeen = false;
    }

    // Example: a separator, subject A, then records, then subject B with no separator before it,
    // gives B its own run. A subject line right after a separator joins that separator's run
    // instead.
    void subject(std::size_t number, std::string_view text) {
        // A subject line without its dashed line, or after records, still begins a run.
        if (m_content.runs.empty() || !m_content.runs.back().records.empty() || m_subjectSeen) {
            startRun(number);
        }
        m_content.runs.back().subject = std::string(text);
        m_subjectSeen = true;
    }

    void record(std::size_t number, std::string_view text) {
        const results::RecordReading reading = results::readRecord(text);
        // A wrong field count is reported and the line is skipped. The current run is left as it
        // was.
        if (!reading.hasFieldCount()) {
            problem(number, "expected 6 tab-separated fields (Num Pair Order Stim1 Stim2 "
                            "Response), found " +
                                std::to_string(reading.fields.size()));
            return;
        }
        const auto expectation = [](std::size_t field) -> std::string_view {
            switch (field) {
            case 0:
                return "a trial number from 0";
            case 1:
                return "a pair index from 0";
            case 2:
                return "0 or 1";
            default:
                return "-1, 0 or 1";
            }
        };
        const auto invalid = [&](std::size_t field) {
            fieldProblem(number, results::kFieldNames[field], reading.fields[field],
                         expectation(field));
        };
        // A field that failed to parse is reported before any range check. The range checks run in
        // field order, so each bad line yields one problem naming its first bad field; the default
        // expectation text is worded for Response.
        if (reading.badField) {
            return invalid(*reading.badField);
        }
        const results::Record& fields = *reading.record;
        if (fields.num < 0) {
            return invalid(0);
        }
        if (fields.pair < 0) {
            return invalid(1);
        }
        if (fields.order != 0 && fields.order != 1) {
            return invalid(2);
        }
        if (fields.response < -1 || fields.response > 1) {
            return invalid(5);
        }
        // A valid record with no run to join is reported rather than opening a run. Only
        // separators and subject lines open runs.
        if (m_content.runs.empty()) {
            problem(number, "trial record before the first header block");
            return;
        }
        m_content.runs.back().records.push_back(TrialRecord{number, fields.num, fields.pair,
                                                            fields.order, fields.stim1,
                                                            fields.stim2, fields.response});
    }

    void fieldProblem(std::size_t number, std::string_view field, std::string_view text,
                      std::string_view expected) {
        problem(number, std::string(field) + " is \"" + std::string(text) + "\", expected " +
                            std::string(expected));
    }

    void problem(std::size_t number, std::string message) {
        m_content.problems.push_back(LineProblem{number, std::move(message)});
    }

    ResultsContent m_content;
    bool m_subjectSeen = false; // the current run already has its subject line
};

} // namespace

ResultsContent parseResults(std::string_view text) {
    Parser parser;
    // Numbers start at 1 and count every line taken, blank ones included, so record and problem
    // line numbers match the file. Each takeLine call consumes a line from `text`, which ends the
    // loop.
    for (std::size_t number = 1; !text.empty(); ++number) {
        parser.line(number, results::takeLine(text));
    }
    return parser.take();
}

ResultsContent readResultsFile(const std::string& path) {
    return parseResults(readInputFile(path));
}

} // namespace sonmira::report
