// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Unit2.h"
#include "tests/run/TestWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using sonmira::testing::MessageSeen;
namespace fs = std::filesystem;

namespace {

// The test window with the session's keys: texts in place of the answer buttons, the
// progress line, the screen it opens on.
class Unit2Session : public sonmira::testing::TestWindowFixture {
protected:
    // Sounds 1, 3, 5 and 7 are the second sound of trials 1 to 4, so a run never waits for an
    // answer.
    void SetUp() override {
        // Every trial answered while its second sound plays.
        for (std::size_t sound : {1U, 3U, 5U, 7U})
            m_media.duringPlay(sound, [this] {
                // Queued, so the click is handled only once playback returns, the way a real click
                // made during a blocking sound would be.
                QMetaObject::invokeMethod(child("BitBtn1"), "click", Qt::QueuedConnection);
            });
    }
    // Whenever a text is on screen: notes it, its button's caption and how many sounds had
    // been played, then clicks the button.
    void continueEveryText() {
        // The timer belongs to the window and is deleted with it; it polls every 5 ms because
        // texts appear inside the modal loop, where the test has no other way to act.
        auto* poll = new QTimer(&m_form2);
        QObject::connect(poll, &QTimer::timeout, [this] {
            QPushButton* button = child("Button3");
            // The poll also runs during trials, and it does something only while the
            // Continue/Close button is shown.
            if (!button->isVisible())
                return;
            m_texts.push_back(child<QLabel>("Text1")->text().toStdString() + " [" +
                              button->text().toStdString() + "] after " +
                              std::to_string(m_media.played().size()) + " sounds");
            // Stays true only if the answer buttons were hidden at every text seen.
            m_answerButtonsHidden = m_answerButtonsHidden && !child("BitBtn1")->isVisible();
            QTest::mouseClick(button, Qt::LeftButton);
        });
        poll->start(5);
    }
    // Each entry is the text, its button caption and the number of sounds played, e.g. "Thank you.
    // [Close] after 4 sounds".
    std::vector<std::string> m_texts;
    bool m_answerButtonsHidden = true;
};

TEST_F(Unit2Session, InstructionsThenContinueThenTheFirstSound) {
    // Written to the working directory, and named by a relative path.
    std::ofstream("instructions.txt") << "Listen to both sounds.\nThen say whether they differ.";
    m_test.Session.Instructions = "instructions.txt";
    bool answersShownAtTheFirstSound = false;
    // Sound 0 is the first sound of the run, so this records the screen just after the
    // instructions were continued.
    m_media.duringPlay(0, [&] {
        answersShownAtTheFirstSound = child("BitBtn1")->isVisible() &&
                                      child("BitBtn2")->isVisible() &&
                                      !child<QLabel>("Text1")->isVisible();
    });
    continueEveryText();
    EXPECT_EQ(showModal([this] { clickStart(); }), QDialog::Accepted);
    // "after 0 sounds" shows that the instructions were shown before anything played.
    EXPECT_EQ(m_texts, (std::vector<std::string>{
                           "Listen to both sounds.\nThen say whether they differ. [Continue] "
                           "after 0 sounds"}));
    EXPECT_TRUE(m_answerButtonsHidden);
    EXPECT_TRUE(answersShownAtTheFirstSound);
    EXPECT_EQ(records().size(), 2U);
}

TEST_F(Unit2Session, TextsInUtf8OrEightBitShowTheirLetters) {
    // The binary stream writes 0xF6 as it is, a byte that is not valid UTF-8; the label must show
    // it as the two-byte UTF-8 letter, while the end text, already UTF-8, stays as it is.
    std::ofstream("instructions.txt", std::ios::binary) << "H\xF6ren Sie zu.";
    m_test.Session.Instructions = "instructions.txt";
    m_test.Session.EndText = "Vielen Dank f\xC3\xBCr Ihre Zeit.";
    continueEveryText();
    showModal([this] { clickStart(); });
    // ASSERT, because m_texts[1] below may only be read once there are two texts.
    ASSERT_EQ(m_texts.size(), 2U);
    EXPECT_EQ(m_texts[0], "H\xC3\xB6ren Sie zu. [Continue] after 0 sounds");
    EXPECT_EQ(m_texts[1], "Vielen Dank f\xC3\xBCr Ihre Zeit. [Close] after 4 sounds");
}

TEST_F(Unit2Session, ABreakScreenBetweenTrialsAndTheEndTextWithClose) {
    // With two trials and a break after every trial, a break comes only after trial 1 (2 sounds);
    // after the last trial the end text comes instead.
    m_test.Session.BreakEvery = 1;
    m_test.Session.EndText = "Thank you.";
    continueEveryText();
    EXPECT_EQ(showModal([this] { clickStart(); }), QDialog::Accepted);
    EXPECT_EQ(m_texts, (std::vector<std::string>{std::string(sonmira::setup::kDefaultBreakText) +
                                                     " [Continue] after 2 sounds",
                                                 "Thank you. [Close] after 4 sounds"}));
    EXPECT_FALSE(m_form2.isVisible()) << "closed on Close";
    EXPECT_EQ(records().size(), 2U);
}

TEST_F(Unit2Session, TheProgressLineIsShownBeforeEachTrialsSounds) {
    m_test.Session.Progress = true;
    std::vector<std::string> lines;
    // Sounds 0 and 2 open trials 1 and 2, so the label is read while each trial's first sound
    // plays.
    for (std::size_t sound : {0U, 2U})
        m_media.duringPlay(sound, [&] {
            lines.push_back(child<QLabel>("Label1")->text().toStdString());
            QMetaObject::invokeMethod(child("BitBtn1"), "click", Qt::QueuedConnection);
        });
    showModal([this] { clickStart(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Trial 1 of 2", "Trial 2 of 2"}));
}

TEST_F(Unit2Session, WithoutTheKeysNoTextOrProgressIsShown) {
    bool anythingNew = false;
    m_media.duringPlay(0, [&] {
        anythingNew = child<QLabel>("Text1")->isVisible() || child<QLabel>("Label1")->isVisible() ||
                      child("Button3")->isVisible();
    });
    showModal([this] { clickStart(); });
    EXPECT_FALSE(anythingNew);
    // With no window keys the window keeps its designed 675 × 446 size at 269, 197.
    EXPECT_EQ(m_form2.size(), QSize(675, 446));
    EXPECT_EQ(m_form2.pos(), QPoint(269, 197));
}

// The sounds block the window: what START TEST looks like during the first pair is what was
// painted before it.
TEST_F(Unit2Session, TheStartedStateIsPaintedBeforeTheFirstSound) {
    struct PaintCount : QObject {
        int paints = 0;
        // Counts paint events on START TEST and returns false, so every paint still goes through.
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    int paintsAtTheFirstSound = -1;
    m_media.duringPlay(0, [&] { paintsAtTheFirstSound = counter.paints; });
    showModal([&] {
        // Letting the first showing paint before the filter goes on means that only paints after
        // the click are counted.
        QApplication::processEvents();
        child("Button1")->installEventFilter(&counter);
        clickStart();
    });
    EXPECT_GT(paintsAtTheFirstSound, 0) << "START TEST was not painted disabled";
}

TEST_F(Unit2Session, AScreenThatDoesNotExistRefusesStartNamingTheScreens) {
    m_test.Session.Window.Screen = "NOPE-9";
    MessageSeen seen;
    bool startEnabled = false;
    showModal([&] {
        // Set up before the click, since the box opens inside clickStart and blocks it.
        sonmira::testing::closeNextMessageBox(seen);
        clickStart();
        startEnabled = child("Button1")->isEnabled();
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    // The screens are listed by number from 1 together with their names, and the offscreen
    // platform has one screen.
    EXPECT_EQ(seen.text.toStdString(),
              "Cannot start the test: The screen \"NOPE-9\" given by screen= in [Window] does "
              "not exist; the screens are 1 \"" +
                  QGuiApplication::primaryScreen()->name().toStdString() + "\".");
    EXPECT_TRUE(startEnabled);
    // A refused start neither creates the results file nor plays any sound.
    EXPECT_FALSE(fs::exists(m_dir / "exp/out.dat"));
    EXPECT_TRUE(m_media.log().empty());
}

// The full-screen window on the screen `screen` names: it covers that screen exactly, and the
// controls, scaled, are centred on it as designed.
void expectFullScreenOn(TForm2& form, QScreen* screen, double scale) {
    const QRect area = screen->geometry();
    EXPECT_EQ(form.geometry(), area);
    EXPECT_EQ(form.screen(), screen);
    const auto* same = form.findChild<QPushButton*>("BitBtn1");
    const auto* different = form.findChild<QPushButton*>("BitBtn2");
    // Example: on a 1920 × 1080 screen at scale 2.0, left = (1920 - 1350) / 2 = 285 and top =
    // (1080 - 892) / 2 = 94, so "same" sits at (333, 270) and is 610 × 610.
    const int left = (area.width() - static_cast<int>(675 * scale)) / 2;
    const int top = (area.height() - static_cast<int>(446 * scale)) / 2;
    EXPECT_EQ(same->geometry(),
              QRect(left + static_cast<int>(24 * scale), top + static_cast<int>(88 * scale),
                    static_cast<int>(305 * scale), static_cast<int>(305 * scale)));
    EXPECT_EQ(same->geometry().top(), different->geometry().top());
    // At scale 2.0 "different" is 640 pixels to the right of "same".
    EXPECT_EQ(different->geometry().left() - same->geometry().left(),
              static_cast<int>(320 * scale));
}

TEST_F(Unit2Session, FullScreenScaledCoversTheScreenWithTheControlsCentred) {
    // Screen "1" is the first in QGuiApplication::screens(), as the check after the run confirms.
    m_test.Session.Window = {"1", true, 2.0};
    QScreen* screen = nullptr;
    showModal([&] {
        screen = m_form2.screen();
        expectFullScreenOn(m_form2, QGuiApplication::screens().front(), 2.0);
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
    EXPECT_EQ(screen, QGuiApplication::screens().front());
}

// Run under an X server with two screens (1280 × 1024, then 1920 × 1080), with
// SONMIRA_TWO_SCREENS set; skipped offscreen.
TEST_F(Unit2Session, TwoScreensFullScreenOnTheSecond) {
    if (QGuiApplication::screens().size() < 2) {
        // With SONMIRA_TWO_SCREENS set, a single screen fails the test instead of skipping it.
        ASSERT_FALSE(qEnvironmentVariableIsSet("SONMIRA_TWO_SCREENS")) << "one screen only";
        GTEST_SKIP() << "needs an X server with two screens";
    }
    m_test.Session.Window = {"2", true, 1.0};
    showModal([&] {
        QApplication::processEvents();
        expectFullScreenOn(m_form2, QGuiApplication::screens()[1], 1.0);
        // The second screen of the setup described above is 1920 × 1080.
        EXPECT_EQ(m_form2.size(), QSize(1920, 1080));
        QTest::mouseClick(child("Button2"), Qt::LeftButton);
    });
}

} // namespace
