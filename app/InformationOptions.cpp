// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InformationOptions.h"

#include <string_view>

namespace {

// Printed whole for --help; its last line already ends in a newline, so nothing is added after it.
constexpr std::string_view kUsage =
    "Usage: sonmira [--help | --version]\n"
    "Runs a same-different listening test in its setup window. A test is described by its\n"
    "parameter file, chosen with Load Parameters; the subject's name and the results file\n"
    "are typed into the window. No other argument is read.\n"
    "See man sonmira; sonmira-demo runs the bundled demo experiment.\n";

} // namespace

// Scans from argv[1] and answers the first of the two options it meets, so "--version --help"
// prints only the version. Matching is exact, so "--help=1" is passed over. With argc 0 or 1 the
// loop never runs and the result is nullopt.
std::optional<int> answerInformationOptions(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            out << kUsage;
            return 0;
        }
        if (argument == "--version") {
            out << "sonmira " << SONMIRA_VERSION << '\n';
            return 0;
        }
    }
    return std::nullopt;
}
