// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::calibrate {

// sonmira-calibrate with `arguments` (without the program's name): plays the calibration
// signal through the experiment's output until a line arrives on `input` (a file
// descriptor: Enter on the terminal), showing the output's state on `out` (in one line updated
// in place when `outIsTerminal`, else a line per change), then writes device=, volume= and
// level= into the parameter file. Returns the exit status: 0 done, 1 the output or the file
// failed, 2 a usage error or an unreadable parameter file. While it runs, SIGINT and SIGTERM
// remove its temporary files before they end the process.
int runCalibrate(const std::vector<std::string>& arguments, int input, std::ostream& out,
                 std::ostream& err, bool outIsTerminal = false);

} // namespace sonmira::calibrate
