// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/LogFindings.h"

#include "setup/TimingLogNames.h"

#include <filesystem>

namespace sonmira::check {

std::vector<Finding> logFindings(const ExperimentCheck& check) {
    const std::string& log = check.params.LogFileName;
    if (log.empty())
        return {};
    std::vector<Finding> findings;
    // The setup window loads the file by its whole path, and the row repeats that.
    std::error_code ignored;
    const std::string loadedPath = std::filesystem::absolute(check.parameterFile, ignored).string();
    const OutputSurvey& output = check.output;
    const std::string device = output.sink ? output.sink->name : output.settings.device;
    for (const setup::UnsafeName& name : setup::unsafeLoggedNames({loadedPath, "", device}))
        findings.push_back({Severity::Error, setup::unsafeNameText(name)});
    // The log is opened in the program's working directory, the experiment's folder.
    const std::filesystem::path logPath = std::filesystem::path(check.folder) / log;
    if (const auto clash = setup::logFileClash(logPath.string(), "", check.parameterFile))
        findings.push_back({Severity::Error, *clash});
    return findings;
}

} // namespace sonmira::check
