// SPDX-License-Identifier: GPL-3.0-or-later
// A bare Qt window at the setup window's place and size: the yardstick for the program's own
// start-up work in bench-setup.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setGeometry(374, 331, 499, 374);
    window.show();
    return app.exec();
}
