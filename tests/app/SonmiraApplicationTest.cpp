// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SonmiraApplication.h"
#include "tests/support/ModalAnswer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// An object whose handler throws at the first event it gets, as a click handler whose sound
// failed would, and handles later ones.
class ThrowingOnce : public QObject {
public:
    explicit ThrowingOnce(bool standard) : m_standard(standard) {}
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (handled++ == 0) {
            if (m_standard)
                throw std::runtime_error("Cannot play \"a.wav\": the file is empty");
            throw 42;
        }
        return true;
    }

private:
    bool m_standard;
};

struct EscapeCase {
    const char* name;
    bool standard;
    const char* shown;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorEscapingAHandler : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ErrorEscapingAHandler, IsShownAndTheProgramCarriesOn) {
    const EscapeCase& c = GetParam();
    ThrowingOnce receiver(c.standard);
    sonmira::testing::MessageSeen seen;
    sonmira::testing::closeNextMessageBox(seen);

    QEvent first(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &first));

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text.toStdString(), c.shown);
    EXPECT_TRUE(seen.critical);
    QEvent second(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &second));
    EXPECT_EQ(receiver.handled, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorEscapingAHandler,
    ::testing::Values(EscapeCase{"StandardException", true,
                                 "Cannot play \"a.wav\": the file is empty."},
                      // Anything else still opens the box, with nothing to say.
                      EscapeCase{"AnythingElse", false, ""}),
    [](const ::testing::TestParamInfo<EscapeCase>& row) { return row.param.name; });

} // namespace

// The program's own application object, as main() makes it.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SonmiraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
