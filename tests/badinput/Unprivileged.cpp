// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/badinput/Unprivileged.h"

#include "tests/faults/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace sonmira::badinput {

// A child ended by a signal is reported with exit code -1.
std::optional<ChildOutput> runUnprivileged(const std::vector<std::string>& command) {
    faults::ProcessOptions options;
    options.asNobody = true;
    const faults::CommandResult result = faults::runCommand(command, options);
    const int exitCode = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    // Only root turns kCannotBecomeNobody into nullopt; for another user the same code comes back
    // as an ordinary exit code.
    if (::geteuid() == 0 && exitCode == faults::kCannotBecomeNobody)
        return std::nullopt;
    return ChildOutput{exitCode, result.output};
}

} // namespace sonmira::badinput
