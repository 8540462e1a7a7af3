// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/ReportCommand.h"

#include <iostream>

// Passes the arguments after the program name, with standard output and error.
int main(int argc, char** argv) {
    return sonmira::report::runReport({argv + 1, argv + argc}, std::cout, std::cerr);
}
