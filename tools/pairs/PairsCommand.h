// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::pairs {

// sonmira-pairs [--all | --same-different | --continuum STEP] [--isi MS] [--feedback 0|1]
// [--repeats N] [-o FILE [--force]] SOUND... Writes the parameter file on `out`, or to FILE,
// and problems on `err`. Relative names are taken against `workingFolder`. Returns the exit
// status: 0 when the file was written, 1 when a name was refused (nothing is written), 2 when
// the arguments are wrong or the file cannot be written.
int runPairs(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::filesystem::path& workingFolder = std::filesystem::current_path());

} // namespace sonmira::pairs
