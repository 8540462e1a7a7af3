// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QWidget;

namespace sonmira::setup {

// The application's error display: a modal message box with a stop icon and an OK button,
// titled "Sonmira", showing the message (bytes in the locale's encoding) with a full stop
// added where it ends in a letter or digit. Blocks until the box is closed.
void showError(QWidget* parent, const std::string& message);

} // namespace sonmira::setup
