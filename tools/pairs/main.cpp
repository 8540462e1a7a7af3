// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/PairsCommand.h"

#include <iostream>

// argv + 1 skips the program's name, and runPairs's status becomes the exit status.
int main(int argc, char** argv) {
    return sonmira::pairs::runPairs({argv + 1, argv + argc}, std::cout, std::cerr);
}
