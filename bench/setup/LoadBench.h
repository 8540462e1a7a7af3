// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::bench {

// Times loading generated parameter files of 1 000, 10 000 and 100 000 pairs, by the reader
// alone and by the setup window (which also fills its list), and measures the memory each
// load needs. Prints a table. The window runs on whatever Qt platform is set (offscreen for
// the benchmark). `folder` receives the generated files.
void printLoadFigures(const std::string& folder);

} // namespace sonmira::bench
