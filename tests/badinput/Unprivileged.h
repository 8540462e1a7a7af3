// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonmira::badinput {

struct ChildOutput {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output; // what it wrote to stdout
};

// Runs `command` (program path first) as the unprivileged user nobody (65534) when this
// process is root, and as this user otherwise: root reads files whatever their permissions.
// nullopt when root may not become nobody (a container without that user).
std::optional<ChildOutput> runUnprivileged(const std::vector<std::string>& command);

} // namespace sonmira::badinput
