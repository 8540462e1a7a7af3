// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sonmira::text {

// Gives every tool the same --help and --version and the same way of failing.
void addStandardFlags(CLI::App& app);

// Parses `arguments` (without the program's name) into `app`. Returns the exit status when
// the tool should stop at once: 0 after printing the help or the version on `out`, 2 after
// naming the mistake and the usage on `err`; nothing when the tool should go on.
std::optional<int> parseCommandLine(CLI::App& app, const std::vector<std::string>& arguments,
                                    std::ostream& out, std::ostream& err);

} // namespace sonmira::text
