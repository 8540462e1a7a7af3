// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/ErrorDisplay.h"

#include "setup/ErrorText.h"

#include <QMessageBox>

namespace sonmira::setup {

void showError(QWidget* parent, const std::string& message) {
    // The message bytes are read in the locale's encoding, and errorDisplayText adds the full stop
    // before they are shown.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sonmira"),
                    QString::fromLocal8Bit(errorDisplayText(message)), QMessageBox::Ok, parent);
    box.exec();
}

} // namespace sonmira::setup
