// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/RecordSafeNames.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira::setup {

// The names every row of the timing log repeats beside the subject's: its fields are split at
// TABs and its rows at line ends, as the results file's are.
struct LoggedNames {
    std::string parameterFile; // as loaded
    std::string resultsFile;   // as typed
    std::string device;        // as the row names the output
};

// Each such name the log cannot hold, in the order above.
std::vector<UnsafeName> unsafeLoggedNames(const LoggedNames& names);

// What is wrong when the timing log `log` is the results file or the parameter file too: the
// same device and inode, or the same path once resolved (for names not made yet). Names
// relative to the working directory, as the run opens them.
std::optional<std::string> logFileClash(const std::string& log, const std::string& resultsFile,
                                        const std::string& parameterFile);

} // namespace sonmira::setup
