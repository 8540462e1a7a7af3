// SPDX-License-Identifier: GPL-3.0-or-later
// bench-setup: how long loading a parameter file takes and how much memory it needs, from
// 1 000 to 100 000 pairs (goal: 100 000 in under 1 s, growing linearly), and how long the
// program takes from its start to the first paint of its setup window, beside a bare Qt
// window.
#include "bench/setup/FirstPaintBench.h"
#include "bench/setup/LoadBench.h"
#include "tests/support/TempFolder.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        const sonmira::testing::TempFolder folder;
        sonmira::bench::printFirstPaintFigures(SONMIRA_PROGRAM, SONMIRA_BARE_WINDOW, folder.path());
        std::printf("\n");
        // The window part of the load runs offscreen: no display needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        sonmira::bench::printLoadFigures(folder.path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-setup: %s\n", error.what());
        return 1;
    }
    return 0;
}
