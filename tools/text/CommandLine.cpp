// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace sonmira::text {

void addStandardFlags(CLI::App& app) {
    // The version text is the tool's name followed by SONMIRA_VERSION.
    app.set_version_flag("--version", std::string(app.get_name()) + " " + SONMIRA_VERSION);
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return failed->get_name() + ": " + error.what() + "\nRun with --help for the options.\n";
    });
}

std::optional<int> parseCommandLine(CLI::App& app, const std::vector<std::string>& arguments,
                                    std::ostream& out, std::ostream& err) {
    // CLI11 takes a vector of arguments last one first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the error. A success status maps to 0, and any
        // other status maps to 2 whatever code CLI11 chose.
        const int status = app.exit(error, out, err);
        return status == static_cast<int>(CLI::ExitCodes::Success) ? 0 : 2;
    }
    // Parsing succeeded, so the tool goes on.
    return std::nullopt;
}

} // namespace sonmira::text
