#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace sonmira::testing {

// Runs `answer` on the next modal window (dialog or message box) once the event loop shows it,
// so a test can drive code that blocks in exec(). Polls for up to about ten seconds.
void answerNextModal(std::function<void(QWidget*)> answer);

// Closes the next message box and hands back its title, text and whether it had a stop icon.
struct MessageSeen {
    bool shown = false;
    QString title;
    QString text;
    bool critical = false;
};
void closeNextMessageBox(MessageSeen& seen);

} // namespace sonmira::testing
