#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace sonmira::testing {
namespace {

void poll(std::function<void(QWidget*)> answer, int triesLeft) {
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal->isVisible()) {
        answer(modal);
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(10, [answer = std::move(answer), triesLeft] {
            poll(std::move(answer), triesLeft - 1);
        });
}

} // namespace

void answerNextModal(std::function<void(QWidget*)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] { poll(std::move(answer), 1000); });
}

void closeNextMessageBox(MessageSeen& seen) {
    answerNextModal([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr)
            return;
        seen = {true, box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical};
        box->accept();
    });
}

} // namespace sonmira::testing
