// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the program under test with LD_PRELOAD: reports every message box the program
// shows, so that a test driving the program from outside can read what it says. It changes
// nothing the program does. Each box, when shown, is written to the descriptor named by
// $SONMIRA_MESSAGE_SPY_FD in one write as
//   ICON US TITLE US TEXT RS
// with US = 0x1f, RS = 0x1e and ICON the number of its QMessageBox::Icon.
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <unistd.h>

namespace {

class MessageSpy : public QObject {
public:
    MessageSpy(int descriptor, QObject* parent) : QObject(parent), m_descriptor(descriptor) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (const auto* box = qobject_cast<const QMessageBox*>(watched))
                report(*box);
        return false;
    }

private:
    void report(const QMessageBox& box) const {
        const QByteArray record = QByteArray::number(static_cast<int>(box.icon())) + '\x1f' +
                                  box.windowTitle().toLocal8Bit() + '\x1f' +
                                  box.text().toLocal8Bit() + '\x1e';
        [[maybe_unused]] const auto written =
            ::write(m_descriptor, record.constData(), static_cast<std::size_t>(record.size()));
    }

    int m_descriptor;
};

void installSpy() {
    if (const char* descriptor = std::getenv("SONMIRA_MESSAGE_SPY_FD"))
        qApp->installEventFilter(new MessageSpy(std::atoi(descriptor), qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installSpy)
