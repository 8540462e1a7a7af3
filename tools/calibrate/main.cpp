// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrateCommand.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    return sonmira::calibrate::runCalibrate({argv + 1, argv + argc}, STDIN_FILENO, std::cout,
                                            std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
