// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The application object: shows any error that escapes an event handler in the error display
// and carries on, instead of letting it end the program.
class SonmiraApplication : public QApplication {
public:
    SonmiraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
