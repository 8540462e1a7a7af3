// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ReportCommand.h"

#include "tools/report/FigurePicture.h"
#include "tools/report/InputFile.h"
#include "tools/report/ResultsReader.h"
#include "tools/report/StudyText.h"
#include "tools/report/TimingLog.h"
#include "tools/report/TimingMatch.h"
#include "tools/report/TrialsCsv.h"
#include "tools/text/CommandLine.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace sonmira::report {
namespace {

// The fields are filled by the options bound in defineOptions; the size starts as "slide".
struct Options {
    std::vector<std::string> resultsFiles;
    std::optional<std::string> plotFile;
    std::optional<std::string> trialsFile;
    std::string size = "slide";
    bool pairs = false;
    bool tsv = false;
    BootstrapSettings bootstrap;
};

void defineOptions(CLI::App& app, Options& options) {
    text::addStandardFlags(app);
    app.add_flag("--pairs", options.pairs, "add a table of the pairs of each run");
    app.add_flag("--tsv", options.tsv, "tab-separated tables instead of aligned text");
    app.add_option("--plot", options.plotFile,
                   "write a plot of the proportion of \"different\" answers per pair: SVG, or "
                   "the study's figure alone as PNG or PDF by the name's ending")
        ->option_text("FILE.svg|.png|.pdf");
    app.add_option("--size", options.size,
                   "the plot's size: one column (89 mm wide) or the page (183 mm) of a journal, "
                   "or a 16:9 slide (a PNG of 1920 x 1080 pixels; the default)")
        ->option_text("column|page|slide")
        ->transform(CLI::IsMember(figureSizeNames(), CLI::ignore_case));
    app.add_option("--trials", options.trialsFile, "write every trial as a row of a CSV table")
        ->option_text("FILE.csv");
    app.add_option("--seed", options.bootstrap.seed, "seed of the bootstrap of the d' intervals")
        ->option_text("N")
        ->capture_default_str();
    app.add_option("--resamples", options.bootstrap.resamples, "resamples of the bootstrap")
        ->option_text("N")
        ->check(CLI::Range(100, 1000000))
        ->capture_default_str();
    app.add_option("RESULTS", options.resultsFiles,
                   "results files and timing logs (known by their header line), any number")
        ->required();
}

// An SVG adds a figure per run; a PNG or PDF is the study's figure alone.
void savePlot(const std::string& path, const std::vector<StudyFile>& files,
              const StudyTiming* timing, FigureSize size) {
    // An SVG also gets a figure for each run; a PNG or PDF gets only the study's figure.
    const FigureRuns runs =
        pictureFormatOf(path) == PictureFormat::Svg ? FigureRuns::Included : FigureRuns::Left;
    saveFigure(path, figureModel(files, timing, runs), size);
}

} // namespace

int runReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    CLI::App app("Analyses the results files of a same-different study.", "sonmira-report");
    Options options;
    defineOptions(app, options);
    // A status, when returned, ends the command with it before any file is read.
    if (const auto status = text::parseCommandLine(app, arguments, out, err)) {
        return *status;
    }
    try {
        std::vector<StudyFile> files;
        std::vector<TimingLogFile> logs;
        // Turns false on any left-out line or any file with nothing in it, which makes the exit
        // status 1.
        bool complete = true;
        // Writes each problem line as "file:line: message" and still reports the rest of the file.
        const auto leftOut = [&](const std::string& name, const std::vector<LineProblem>& lines) {
            for (const LineProblem& problem : lines) {
                err << name << ':' << problem.line << ": " << problem.message
                    << "; line left out\n";
                complete = false;
            }
        };
        const auto nothingRead = [&](const std::string& name, std::string_view what) {
            err << name << ": " << what << "; nothing of it is reported\n";
            complete = false;
        };
        for (const std::string& name : options.resultsFiles) {
            // Read once: a pipe or FIFO gives its bytes a single time.
            const std::string text = readInputFile(name);
            // The header line alone decides whether the text is a timing log or a results file.
            if (isTimingLogHeader(text)) {
                logs.push_back({name, parseTimingLog(text)});
                leftOut(name, logs.back().content.problems);
                if (logs.back().content.rows.empty()) {
                    nothingRead(name, "no trial rows in this timing log");
                }
                // Practice rows are only mentioned; they do not make the run incomplete.
                if (const std::size_t practice = logs.back().content.practiceRows) {
                    err << name << ": " << practice << " practice "
                        << (practice == 1 ? "row" : "rows") << " left out of every figure\n";
                }
            } else {
                files.push_back({name, parseResults(text)});
                leftOut(name, files.back().content.problems);
                if (files.back().content.runs.empty()) {
                    nothingRead(name, "no run in this file");
                }
            }
        }
        // Timing is matched only when at least one log was given. Otherwise the writers below get
        // a null pointer and report without timing.
        const std::optional<StudyTiming> timing =
            logs.empty() ? std::nullopt : std::optional(matchTiming(studyRuns(files), logs));
        const StudyTiming* timed = timing ? &*timing : nullptr;
        if (options.tsv) {
            writeStudyTsv(out, files, options.bootstrap, options.pairs);
        } else {
            writeStudyText(out, files, options.bootstrap, options.pairs, timed);
        }
        if (options.plotFile) {
            // By now the size holds a name from figureSizeNames, put there by the IsMember
            // transform.
            savePlot(*options.plotFile, files, timed, figureSizeNames().at(options.size));
        }
        if (options.trialsFile) {
            saveTrialsCsv(*options.trialsFile, files, timed);
        }
        // The report, the plot and the trial table are all written before this status is returned.
        return complete ? 0 : 1;
    } catch (const ResultsFileError& error) {
        err << "sonmira-report: " << error.what() << '\n';
        return 2;
    }
}

} // namespace sonmira::report
