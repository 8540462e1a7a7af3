// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace sonmira::testing {
namespace {

// Looks at whichever window holds the modal grab now. If `answer` takes it, polling stops;
// otherwise it looks again 10 ms later with one try fewer, until no tries are left.
void poll(std::function<bool(QWidget*)> answer, int triesLeft) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && answer(modal))
        return;
    if (triesLeft > 0)
        QTimer::singleShot(10, [answer = std::move(answer), triesLeft] {
            poll(std::move(answer), triesLeft - 1);
        });
}

} // namespace

void answerNextModal(std::function<bool(QWidget*)> answer) {
    // The zero timer makes the first look happen once the event loop runs, that is, after the code
    // under test has entered exec(). A thousand tries 10 ms apart give the ten seconds or so.
    QTimer::singleShot(0, [answer = std::move(answer)] { poll(std::move(answer), 1000); });
}

void closeNextMessageBox(MessageSeen& seen) {
    answerNextModal([&seen](QWidget* modal) {
        // Any other modal, such as a dialog, is declined, so polling goes on until a message box
        // appears.
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr)
            return false;
        seen = {true, box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical};
        box->accept();
        return true;
    });
}

} // namespace sonmira::testing
