// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace sonmira::testing {

// Runs `answer` on modal windows (dialogs, message boxes) as the event loop shows them, so a
// test can drive code that blocks in exec(). `answer` returns false for a window it is not
// waiting for; polling then goes on, for up to about ten seconds.
void answerNextModal(std::function<bool(QWidget*)> answer);

// Closes the next message box and hands back its title, text and whether it had a stop icon.
struct MessageSeen {
    bool shown = false;
    QString title;
    QString text;
    bool critical = false;
};
void closeNextMessageBox(MessageSeen& seen);

} // namespace sonmira::testing
