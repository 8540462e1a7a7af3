// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/CheckCommand.h"

#include "tools/text/TerminalWidth.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // A write past a file size limit (ulimit -f) fails with EFBIG and is reported, instead of
    // killing the tool with a file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    return sonmira::check::runCheck({argv + 1, argv + argc}, std::cout, std::cerr,
                                    sonmira::text::terminalWidth(STDOUT_FILENO));
}
