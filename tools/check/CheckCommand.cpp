// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tools/check/CheckReport.h"
#include "tools/check/ExperimentCheck.h"
#include "tools/check/TrialOrderPreview.h"
#include "tools/text/CommandLine.h"
#include "tools/text/FittedText.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace sonmira::check {

// Parses the arguments, then builds the check once and prints it in one of two forms: a
// tab-separated table with the findings on `err`, or the fitted report followed by the trial-order
// preview.
int runCheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             std::size_t width) {
    CLI::App app("Checks a same-different experiment before a subject sits down.", "sonmira-check");
    text::addStandardFlags(app);
    std::string parameterFile;
    CueTolerances tolerances;
    bool tsv = false;
    app.add_option("--level-tolerance", tolerances.levelDb,
                   "level difference of a \"different\" pair that is warned about, in dB")
        ->option_text("DB")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--duration-tolerance", tolerances.durationMs,
                   "length difference of a \"different\" pair that is warned about, in ms")
        ->option_text("MS")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_flag("--tsv", tsv,
                 "the per-pair table as tab-separated values; the findings go to the standard "
                 "error");
    std::optional<std::string> subject;
    std::size_t orders = 0;
    app.add_option("--subject", subject,
                   "the subject name, as typed in the program, whose seed and orders are shown")
        ->option_text("NAME");
    // The trial-order preview is only written in the text report, so asking for it together with
    // --tsv is a usage error.
    app.add_option("--orders", orders,
                   "show the trials of the first N runs after the program starts")
        ->option_text("N")
        ->check(CLI::PositiveNumber)
        ->excludes("--tsv");
    app.add_option("PARAMS.ini", parameterFile, "the parameter file")->required();
    // A status comes back when the parse already settles the outcome, for help or for wrong
    // arguments, and it becomes the exit status unchanged.
    if (const auto status = text::parseCommandLine(app, arguments, out, err)) {
        return *status;
    }
    try {
        const ExperimentCheck check = checkExperiment(parameterFile, tolerances);
        if (tsv) {
            writeCheckTsv(out, check);
            // The findings go to `err` so that `out` holds nothing but the table, and each one
            // keeps its "error: " or "warning: " prefix.
            for (const Finding& finding : check.findings) {
                err << (finding.severity == Severity::Error ? "error: " : "warning: ")
                    << finding.text << '\n';
            }
        } else {
            writeCheckReport(out, check, width);
            // The preview passes through its own FittedStream so that its lines also stay within
            // `width`.
            text::FittedStream fitted(out, width);
            writeTrialOrderPreview(fitted, check.params, subject, orders);
        }
        // Warnings alone still give 0; a single error finding gives 1.
        return check.hasErrors() ? 1 : 0;
    } catch (const ParameterFileError& error) {
        err << "sonmira-check: " << error.what() << '\n';
        return 2;
    }
}

} // namespace sonmira::check
