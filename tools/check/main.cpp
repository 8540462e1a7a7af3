// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tools/text/TerminalWidth.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    return sonmira::check::runCheck({argv + 1, argv + argc}, std::cout, std::cerr,
                                    sonmira::text::terminalWidth(STDOUT_FILENO));
}
