// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SonmiraApplication.h"

#include "setup/ErrorDisplay.h"

#include <exception>

SonmiraApplication::SonmiraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Sonmira"));
}

// Every event passes through here. An exception from a handler is caught and shown over the active
// window, which is null when no window of the program is active, and the event is then reported as
// not handled. Anything not derived from std::exception is shown with empty text.
bool SonmiraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        sonmira::setup::showError(activeWindow(), error.what());
    } catch (...) {
        sonmira::setup::showError(activeWindow(), "");
    }
    return false;
}
