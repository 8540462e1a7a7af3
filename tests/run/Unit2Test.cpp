// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Unit2.h"
#include "run/TimingLogColumns.h"
#include "tests/run/TestWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

using sonmira::testing::MessageSeen;
namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;

namespace {

class Unit2Test : public sonmira::testing::TestWindowFixture {
protected:
    void SetUp() override {
        // Feedback pictures of telling sizes, found at ../Images from the experiment folder.
        QImage(10, 20, QImage::Format_RGB888).save(QString::fromStdString(path("Images/Tick.bmp")));
        QImage(20, 10, QImage::Format_RGB888)
            .save(QString::fromStdString(path("Images/Cross.bmp")));
        m_test.Feedback = 1;
    }

    std::string path(const char* name) { return (m_dir / name).string(); }
    // Starts a run that ends in an error box, notes the window's state once the box is
    // closed, then presses STOP TEST.
    struct AfterError {
        MessageSeen message;
        bool startEnabled = false;
        bool visible = false;
    };
    AfterError startUntilError() {
        AfterError after;
        showModal([&] {
            sonmira::testing::closeNextMessageBox(after.message);
            clickStart();
            after.startEnabled = child("Button1")->isEnabled();
            after.visible = m_form2.isVisible();
            QTest::mouseClick(child("Button2"), Qt::LeftButton);
        });
        return after;
    }
    // START TEST refused with `message`: offered again, the window still shown, and neither
    // the results file nor the player touched.
    void expectRefusedBeforeTheResultsFile(const std::string& message) {
        const AfterError after = startUntilError();
        EXPECT_EQ(after.message.text.toStdString(), message);
        EXPECT_TRUE(after.startEnabled);
        EXPECT_TRUE(after.visible);
        EXPECT_FALSE(fs::exists(m_dir / "exp/out.dat"));
        EXPECT_TRUE(m_media.log().empty());
    }
    // A click made while the n-th sound plays; the window handles it after playback.
    void clickDuringSound(std::size_t n, const char* button) {
        m_media.duringPlay(n, [this, button] {
            QMetaObject::invokeMethod(child(button), "click", Qt::QueuedConnection);
        });
    }
    // A key pressed while the n-th sound plays. The platform gives a key to the control that
    // has the focus when the key is handled, or to the window when none has.
    void keysDuringSound(std::size_t n,
                         std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
        m_media.duringPlay(n, [this, keys] {
            for (const auto& [key, modifiers] : keys)
                QMetaObject::invokeMethod(
                    &m_form2, [this, key, modifiers] { pressKey(key, modifiers); },
                    Qt::QueuedConnection);
        });
    }
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &m_form2, key, modifiers);
    }
};

TEST_F(Unit2Test, StartsIdleWithTheDesignedTextsAndPictures) {
    EXPECT_EQ(m_form2.windowTitle(), "Form2");
    EXPECT_EQ(child("Button1")->text(), "START TEST");
    EXPECT_EQ(child("Button2")->text(), "STOP TEST");
    // Each picture is shown at its own size, never scaled.
    EXPECT_EQ(child("BitBtn1")->iconSize(), QImage(":/buttons/Same.bmp").size());
    EXPECT_EQ(child("BitBtn2")->iconSize(), QImage(":/buttons/Different.bmp").size());
    EXPECT_FALSE(child("BitBtn1")->icon().isNull());
    EXPECT_FALSE(child("BitBtn2")->icon().isNull());
    EXPECT_TRUE(child("Button1")->isEnabled());
    EXPECT_FALSE(m_form2.answer().StopRequested);
    EXPECT_EQ(m_form2.answer().Response, 0);
}

// The picture box above the two answers, "same" on the left; STOP TEST below them on the left,
// START TEST on the right; all within the window, each picture within its button.
TEST_F(Unit2Test, ControlsKeepTheirPlacesWithinTheWindow) {
    const QRect image = child<QLabel>("Image1")->geometry();
    const QRect same = child("BitBtn1")->geometry();
    const QRect different = child("BitBtn2")->geometry();
    const QRect start = child("Button1")->geometry();
    const QRect stop = child("Button2")->geometry();
    for (const QRect& control : {image, same, different, start, stop})
        EXPECT_TRUE(m_form2.rect().contains(control)) << control.x() << "," << control.y();
    EXPECT_LT(image.bottom(), std::min(same.top(), different.top()));
    EXPECT_EQ(same.top(), different.top());
    EXPECT_EQ(same.size(), different.size());
    EXPECT_LT(same.right(), different.left());
    EXPECT_LT(std::max(same.bottom(), different.bottom()), std::min(start.top(), stop.top()));
    EXPECT_LT(stop.right(), start.left());
    for (const char* button : {"BitBtn1", "BitBtn2"}) {
        const QSize icon = child(button)->iconSize();
        EXPECT_TRUE(icon.width() < same.width() && icon.height() < same.height()) << button;
    }
}

TEST_F(Unit2Test, ButtonPicturesAreTransparentWhereWhite) {
    const QPixmap same = child("BitBtn1")->icon().pixmap(QSize(250, 208));
    const QImage image = same.toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 207)), 0) << "white background drawn transparent";
    EXPECT_EQ(image.pixelColor(62, 108), QColor(0, 0, 255)) << "circle stays pure blue";
}

TEST_F(Unit2Test, StopBeforeStartClosesAndWritesNothing) {
    showModal([this] { QTest::mouseClick(child("Button2"), Qt::LeftButton); });
    EXPECT_FALSE(m_form2.isVisible());
    EXPECT_FALSE(fs::exists(m_dir / "exp/out.dat"));
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(Unit2Test, WholeRunRecordsClicksMadeWhileSoundsPlayThenCloses) {
    clickDuringSound(1, "BitBtn2");
    clickDuringSound(3, "BitBtn1");
    int result = showModal([this] { clickStart(); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(m_form2.isVisible());
    // First run after start with 2 pairs: (pair 1, order 1), then (pair 0, order 1).
    EXPECT_EQ(records(), (std::vector<std::string>{"0\t1\t1\ta.wav\tb.wav\t1\r",
                                                   "1\t0\t1\ta.wav\ta.wav\t0\r"}));
}

TEST_F(Unit2Test, FeedbackShowsTheTickForARightAnswerDuringTheBreak) {
    clickDuringSound(1, "BitBtn2"); // pair 1 differs: "different" is right
    clickDuringSound(3, "BitBtn2"); // pair 0 is the same: "different" is wrong
    std::vector<QSize> shown;
    auto look = [this, &shown] {
        auto* image = child<QLabel>("Image1");
        shown.push_back(image->isVisible() ? image->pixmap().size() : QSize());
    };
    // In the break after each trial (sounds 300 ms, pause 100 ms), and hidden again while the
    // next trial plays.
    m_media.at(Ms{1000}, look);
    m_media.at(Ms{1800}, look);
    m_media.at(Ms{2700}, look);
    showModal([this] { clickStart(); });
    EXPECT_EQ(shown, (std::vector<QSize>{QSize(10, 20), QSize(), QSize(20, 10)}));
}

TEST_F(Unit2Test, MissingFeedbackPictureEndsTheRunAndStopThenCloses) {
    fs::remove(m_dir / "Images/Tick.bmp");
    clickDuringSound(1, "BitBtn2");
    const AfterError after = startUntilError();
    const MessageSeen& seen = after.message;
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.critical);
    EXPECT_TRUE(seen.text.startsWith(
        QString::fromStdString("Cannot show the feedback picture \"../Images/Tick.bmp\" (" +
                               fs::current_path().string() + "/../Images/Tick.bmp): ")))
        << seen.text.toStdString();
    EXPECT_TRUE(after.visible);
    EXPECT_FALSE(after.startEnabled);
    EXPECT_EQ(records().size(), 1u) << "the answered trial is recorded before its feedback";
    EXPECT_FALSE(m_form2.isVisible());
}

// The tick of a right answer must not stand in for the cross of the next, wrong one that
// cannot be read: neither behind the error box nor after it.
TEST_F(Unit2Test, UnreadableCrossLeavesNoTickShowing) {
    fs::remove(m_dir / "Images/Cross.bmp");
    clickDuringSound(1, "BitBtn2"); // pair 1 differs: "different" is right
    clickDuringSound(3, "BitBtn2"); // pair 0 is the same: "different" is wrong
    auto* image = child<QLabel>("Image1");
    // The size of the picture the box shows; none when hidden or empty.
    const auto picture = [image] {
        return image->isVisible() && !image->pixmap().isNull() ? image->pixmap().size() : QSize();
    };
    QSize inTheFirstBreak;
    m_media.at(Ms{1000}, [&] { inTheFirstBreak = picture(); });
    bool messageShown = false;
    QSize behindTheMessage;
    QSize afterTheMessage;
    showModal([&] {
        sonmira::testing::answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr)
                return false;
            messageShown = true;
            behindTheMessage = picture();
            box->accept();
            return true;
        });
        clickStart();
        afterTheMessage = picture();
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    ASSERT_TRUE(messageShown);
    ASSERT_EQ(inTheFirstBreak, QSize(10, 20)) << "the tick of the right answer";
    EXPECT_EQ(behindTheMessage, QSize());
    EXPECT_EQ(afterTheMessage, QSize());
    EXPECT_EQ(records().size(), 2u) << "the wrong answer is recorded before its feedback";
}

TEST_F(Unit2Test, EscapeDuringARunIsNotKeptForAfterAnError) {
    fs::remove(m_dir / "Images/Tick.bmp");
    keysDuringSound(0, {{Qt::Key_Escape, Qt::NoModifier}});
    clickDuringSound(1, "BitBtn2");
    const AfterError after = startUntilError();
    EXPECT_TRUE(after.message.shown);
    EXPECT_TRUE(after.visible) << "the window stays shown after the error box";
    EXPECT_FALSE(after.startEnabled);
    EXPECT_FALSE(m_form2.isVisible()) << "STOP TEST closes it";
}

TEST_F(Unit2Test, UnopenableResultsFileRefusesTheRunAndOffersStartAgain) {
    m_test.ResultsFileName = "missing/out.dat";
    const AfterError after = startUntilError();
    const MessageSeen& seen = after.message;
    EXPECT_EQ(seen.text.toStdString(), "Cannot open the results file \"missing/out.dat\" (" +
                                           fs::current_path().string() +
                                           "/missing/out.dat): No such file or directory.");
    EXPECT_TRUE(after.startEnabled);
    EXPECT_TRUE(after.visible);
    EXPECT_TRUE(m_media.log().empty());
}

TEST_F(Unit2Test, UnopenableTimingLogRefusesTheRunAndOffersStartAgain) {
    std::ofstream("params.ini") << "[Log]\nfile=missing/timing.tsv\n";
    m_test.ParamFileName = "params.ini";
    m_test.LogFileName = "missing/timing.tsv";
    expectRefusedBeforeTheResultsFile("Cannot open the timing log \"missing/timing.tsv\" (" +
                                      fs::current_path().string() +
                                      "/missing/timing.tsv): No such file or directory.");
}

// A press and release of `button`, stamped `stampMs` as the window system stamps its events.
void stampedClick(QPushButton* button, std::uint64_t stampMs, bool post) {
    const QPointF at = QRectF(button->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        auto* event = new QMouseEvent(
            type, at, button->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event->setTimestamp(stampMs);
        if (post) {
            QCoreApplication::postEvent(button, event);
        } else {
            QCoreApplication::sendEvent(button, event);
            delete event;
        }
    }
}

// On X11 an event's stamp is the server's millisecond clock, which is the monotonic clock:
// the log's response time is the time between the two presses, however long the answer
// waited in the queue while the sounds played.
TEST_F(Unit2Test, ResponseTimeIsBetweenTheStampsOfTheTwoPresses) {
    std::ofstream("params.ini") << "[Log]\nfile=timing.tsv\n";
    m_test.ParamFileName = "params.ini";
    m_test.LogFileName = "timing.tsv";
    m_test.Repeats = 1;
    const auto nowMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    const std::uint64_t startStamp = nowMs - 900;
    m_media.duringPlay(1, [&] { stampedClick(child("BitBtn2"), startStamp + 600, true); });
    m_media.duringPlay(3, [&] { stampedClick(child("BitBtn1"), startStamp + 700, true); });
    showModal([&] { stampedClick(child("Button1"), startStamp, false); });

    std::ifstream in("timing.tsv");
    std::vector<std::string> responseTimes;
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        for (std::size_t from = 0, tab = 0; tab != std::string::npos; from = tab + 1) {
            tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
        }
        ASSERT_EQ(fields.size(), sonmira::run::timing::kColumns.size()) << line;
        responseTimes.push_back(fields[sonmira::run::timing::column("response")] + " " +
                                fields[sonmira::run::timing::column("response_ms")]);
    }
    EXPECT_EQ(responseTimes, (std::vector<std::string>{"1 600.00", "0 700.00"}));
}

TEST_F(Unit2Test, SubjectNameWithATabRefusesTheRunAndOffersStartAgain) {
    m_test.Subject = "Anna\tBerg";
    expectRefusedBeforeTheResultsFile(
        "Cannot start the test: the subject name holds a TAB (character 9), which would break "
        "the lines of the results file.");
}

TEST_F(Unit2Test, SeedThatCannotBeReadRefusesTheRunAndOffersStartAgain) {
    m_test.Seed = "first";
    expectRefusedBeforeTheResultsFile(
        "Cannot start the test: seed=first under [Test] is not a decimal number from 0 to "
        "18446744073709551615, \"subject\" or \"clock\"");
}

TEST_F(Unit2Test, OutputTurnedDownRefusesTheRunAndOffersStartAgain) {
    m_output.refuse("Cannot start the test: the program's own stream in the sound server is at "
                    "50 %");
    expectRefusedBeforeTheResultsFile(
        "Cannot start the test: the program's own stream in the sound server is at 50 %");
}

TEST_F(Unit2Test, ClosingTheFrameDuringARunDoesNotStopIt) {
    m_media.duringPlay(
        0, [this] { QMetaObject::invokeMethod(&m_form2, "close", Qt::QueuedConnection); });
    clickDuringSound(1, "BitBtn1");
    clickDuringSound(3, "BitBtn1");
    showModal([this] { clickStart(); });
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(m_media.played().size(), 4u);
    EXPECT_FALSE(m_form2.isVisible());
}

TEST_F(Unit2Test, ErrorAfterStopWasPressedClosesOnceTheMessageIsShown) {
    // An answer and STOP handled together: the answer is recorded, then its feedback picture
    // fails.
    fs::remove(m_dir / "Images/Tick.bmp");
    m_media.duringPlay(1, [this] {
        QMetaObject::invokeMethod(child("BitBtn2"), "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(child("Button2"), "click", Qt::QueuedConnection);
    });
    MessageSeen seen;
    showModal([&] {
        sonmira::testing::closeNextMessageBox(seen);
        clickStart();
    });
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(m_form2.isVisible());
}

// A right answer shows the tick; STOP in the break then ends the run on a trial recorded -1,
// which must not bring the tick back, nor may the next showing start with it.
TEST_F(Unit2Test, StoppedTrialShowsNoPictureAndTheNextShowingStartsEmpty) {
    clickDuringSound(1, "BitBtn2");
    m_media.at(Ms{1200}, [this] {
        QMetaObject::invokeMethod(child("Button2"), "click", Qt::QueuedConnection);
    });
    showModal([this] { clickStart(); });
    ASSERT_EQ(records(), (std::vector<std::string>{"0\t1\t1\ta.wav\tb.wav\t1\r",
                                                   "1\t0\t1\ta.wav\ta.wav\t-1\r"}));
    auto* image = child<QLabel>("Image1");
    EXPECT_FALSE(image->isVisibleTo(&m_form2) && !image->pixmap().isNull())
        << "the stopped trial shows the previous trial's picture";

    bool emptyAtShowing = false;
    showModal([&] {
        emptyAtShowing = image->pixmap().isNull();
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    EXPECT_TRUE(emptyAtShowing);
}

TEST_F(Unit2Test, EveryShowingOffersStartAgainForTheNextSubject) {
    clickDuringSound(1, "BitBtn1");
    clickDuringSound(3, "BitBtn1");
    showModal([this] { clickStart(); });
    bool startEnabled = false;
    showModal([&] {
        startEnabled = child("Button1")->isEnabled();
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    EXPECT_TRUE(startEnabled);
}

using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;

struct KeyCase {
    const char* name;
    Keys keys;

    friend void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }
};

class Unit2KeyTest : public Unit2Test, public ::testing::WithParamInterface<KeyCase> {};

// Once START TEST is disabled the focus sits on a picture button or STOP TEST: a key must not
// answer for the subject or end the run, neither while the sounds play nor in the answer wait.
TEST_P(Unit2KeyTest, KeysNeitherAnswerNorStopOnlyAClickDoes) {
    m_test.NStimuli = 1;
    m_test.Pairs = {{0, "a.wav", "b.wav"}};
    m_test.Feedback = 0;
    const Keys keys = GetParam().keys;
    keysDuringSound(0, keys);
    bool answeredByKeys = true;
    bool stoppedByKeys = true;
    m_media.duringPlay(1, [&] {
        // Comes due in the answer wait, after the keys pressed during the sounds.
        QTimer::singleShot(20, &m_form2, [&] {
            for (const auto& [key, modifiers] : keys)
                pressKey(key, modifiers);
            answeredByKeys = m_form2.answer().Response != -1;
            stoppedByKeys = m_form2.answer().StopRequested;
            child("BitBtn2")->click();
        });
    });
    showModal([this] { clickStart(); });
    EXPECT_FALSE(answeredByKeys);
    EXPECT_FALSE(stoppedByKeys);
    EXPECT_EQ(records(), std::vector<std::string>{"0\t0\t0\ta.wav\tb.wav\t1\r"});
}

INSTANTIATE_TEST_SUITE_P(Keys, Unit2KeyTest,
                         ::testing::Values(KeyCase{"Space", {{Qt::Key_Space, Qt::NoModifier}}},
                                           KeyCase{"Return", {{Qt::Key_Return, Qt::NoModifier}}},
                                           KeyCase{"Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}},
                                           KeyCase{"ArrowsThenSpace",
                                                   {{Qt::Key_Left, Qt::NoModifier},
                                                    {Qt::Key_Right, Qt::NoModifier},
                                                    {Qt::Key_Up, Qt::NoModifier},
                                                    {Qt::Key_Down, Qt::NoModifier},
                                                    {Qt::Key_Space, Qt::NoModifier}}},
                                           KeyCase{"TabToEachButtonThenSpace",
                                                   {{Qt::Key_Tab, Qt::NoModifier},
                                                    {Qt::Key_Space, Qt::NoModifier},
                                                    {Qt::Key_Tab, Qt::NoModifier},
                                                    {Qt::Key_Space, Qt::NoModifier},
                                                    {Qt::Key_Tab, Qt::NoModifier},
                                                    {Qt::Key_Space, Qt::NoModifier}}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Unit2Test, IdleWindowKeepsTheDesignedTabOrder) {
    QStringList order;
    showModal([&] {
        QWidget* widget = child("Button1");
        while (order.size() < 4) {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    EXPECT_EQ(order, (QStringList{"Button1", "BitBtn1", "BitBtn2", "Button2"}));
}

} // namespace
