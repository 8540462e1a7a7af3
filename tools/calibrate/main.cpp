// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrateCommand.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A write past a file size limit (ulimit -f) fails with EFBIG and is reported, instead of
    // killing the tool with a file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    return sonmira::calibrate::runCalibrate({argv + 1, argv + argc}, STDIN_FILENO, std::cout,
                                            std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
