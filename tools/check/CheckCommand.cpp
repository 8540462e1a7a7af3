#include "tools/check/CheckCommand.h"

#include "tools/check/CheckReport.h"
#include "tools/check/ExperimentCheck.h"

namespace sonmira::check {
namespace {

constexpr const char* kUsage = "usage: sonmira-check PARAMS.ini\n";

} // namespace

int runCheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (arguments.size() != 1 || arguments[0].starts_with("-")) {
        err << "sonmira-check: "
            << (arguments.empty()      ? std::string("no parameter file given")
                : arguments.size() > 1 ? "one parameter file at a time"
                                       : "unknown option \"" + arguments[0] + "\"")
            << '\n'
            << kUsage;
        return 2;
    }
    try {
        const ExperimentCheck check = checkExperiment(arguments[0]);
        writeCheckReport(out, check);
        return check.hasErrors() ? 1 : 0;
    } catch (const ParameterFileError& error) {
        err << "sonmira-check: " << error.what() << '\n';
        return 2;
    }
}

} // namespace sonmira::check
