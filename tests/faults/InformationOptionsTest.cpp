// SPDX-License-Identifier: GPL-3.0-or-later
// The program's --help and --version as a user without a display meets them: over ssh, in a
// text console, from a package's build log.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sonmira::faults {
namespace {

struct OptionCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string output;

    friend void PrintTo(const OptionCase& row, std::ostream* out) { *out << row.name; }
};

const std::string kUsage =
    "Usage: sonmira [--help | --version]\n"
    "Runs a same-different listening test in its setup window. A test is described by its\n"
    "parameter file, chosen with Load Parameters; the subject's name and the results file\n"
    "are typed into the window. No other argument is read.\n"
    "See man sonmira; sonmira-demo runs the bundled demo experiment.\n";

class InformationOptions : public ::testing::TestWithParam<OptionCase> {};

// Without a display Qt aborts when the application object is made: the answer must come
// before it, with status 0 and nothing else started.
TEST_P(InformationOptions, AreAnsweredWithoutADisplay) {
    testing::ProcessOptions options;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        options.environment[variable] = std::nullopt;
    std::vector<std::string> command{SONMIRA_PROGRAM};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const testing::CommandResult result = testing::runCommand(command, options);
    EXPECT_EQ(testing::describeStatus(result.status), "exit status 0");
    EXPECT_EQ(result.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Options, InformationOptions,
    ::testing::Values(OptionCase{"Help", {"--help"}, kUsage},
                      OptionCase{"Version", {"--version"}, "sonmira " SONMIRA_VERSION "\n"},
                      // Any other argument is ignored, also beside these: a test is described
                      // by its parameter file alone.
                      OptionCase{
                          "HelpAfterAnIgnoredArgument", {"experiment.ini", "--help"}, kUsage}),
    [](const ::testing::TestParamInfo<OptionCase>& row) { return row.param.name; });

} // namespace
} // namespace sonmira::faults
