// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::bench {

// Times, from starting the process to the first paint of its window, the program
// `program` beside the bare Qt window `bareWindow`, each several times in turn, on an X
// server of its own (Xvfb). Prints a table. `folder` is the programs' working directory.
void printFirstPaintFigures(const std::string& program, const std::string& bareWindow,
                            const std::string& folder);

} // namespace sonmira::bench
