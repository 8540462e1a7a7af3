// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/text/TerminalWidth.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::check {

// sonmira-check [--level-tolerance DB] [--duration-tolerance MS] [--tsv | --orders N]
// [--subject NAME] PARAMS.ini. Prints the check on `out`, its lines fitted to `width`
// characters (the table of --tsv is left whole, for programs), and usage problems on `err`.
// Returns the exit status: 0 when nothing stops a run, 1 when a finding is an error, 2 when
// the parameter file cannot be read or the arguments are wrong.
int runCheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             std::size_t width = text::kWidthWithoutTerminal);

} // namespace sonmira::check
