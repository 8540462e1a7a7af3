#include "tools/report/ReportCommand.h"

#include "tools/report/ReportText.h"
#include "tools/report/ResultsReader.h"
#include "tools/report/SvgPlot.h"

#include <optional>
#include <stdexcept>

namespace sonmira::report {
namespace {

constexpr const char* kUsage =
    "usage: sonmira-report RESULTS [--pairs] [--tsv] [--plot FILE.svg]\n";

struct Options {
    std::string resultsFile;
    std::optional<std::string> plotFile;
    bool pairs = false;
    bool tsv = false;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    std::optional<std::string> results;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--pairs") {
            options.pairs = true;
        } else if (argument == "--tsv") {
            options.tsv = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--plot") {
            if (i + 1 == arguments.size()) {
                throw UsageError("--plot needs the name of the SVG file to write");
            }
            options.plotFile = arguments[++i];
        } else if (argument.starts_with("-")) {
            throw UsageError("unknown option \"" + argument + "\"");
        } else if (results) {
            throw UsageError("one results file at a time (\"" + *results + "\" and \"" + argument +
                             "\")");
        } else {
            results = argument;
        }
    }
    if (!results && !options.help) {
        throw UsageError("no results file given");
    }
    options.resultsFile = results.value_or("");
    return options;
}

} // namespace

int runReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parseArguments(arguments);
    } catch (const UsageError& error) {
        err << "sonmira-report: " << error.what() << '\n' << kUsage;
        return 2;
    }
    if (options.help) {
        out << kUsage;
        return 0;
    }
    try {
        const ResultsContent content = readResultsFile(options.resultsFile);
        for (const LineProblem& problem : content.problems) {
            err << options.resultsFile << ':' << problem.line << ": " << problem.message
                << "; line left out\n";
        }
        if (options.tsv) {
            writeTsvReport(out, content, options.pairs);
        } else {
            writeTextReport(out, options.resultsFile, content, options.pairs);
        }
        if (options.plotFile) {
            saveSvgPlot(*options.plotFile, options.resultsFile, content);
        }
        return content.problems.empty() ? 0 : 1;
    } catch (const ResultsFileError& error) {
        err << "sonmira-report: " << error.what() << '\n';
        return 2;
    }
}

} // namespace sonmira::report
