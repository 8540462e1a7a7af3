// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"
#include "media/Player.h"
#include "run/RandomSource.h"
#include "run/TrialLoop.h"
#include "run/TrialTable.h"
#include "setup/TestState.h"

#include <QDialog>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TForm2;
}

// The test window where the subject works. START TEST runs the whole test inside its click
// handler; the picture buttons answer "same" and "different"; STOP TEST ends the run early.
// Shown modally by the setup window, created once and reused for every subject.
class TForm2 : public QDialog, sonmira::run::TrialWindow {
    Q_OBJECT

public:
    // Runs the test `test` describes, as it is when START TEST is clicked, on the player,
    // pause and output given; all five must outlive this window.
    TForm2(const sonmira::setup::TestState& test, sonmira::media::Player& player,
           sonmira::media::Pause& pause, sonmira::media::OutputControl& output,
           sonmira::run::RandomSource& random, QWidget* parent = nullptr);
    ~TForm2() override;

    // Every showing offers START TEST, so the experimenter can run one subject after another,
    // and starts with an empty picture box.
    int exec() override;
    // Escape closes only a window that is not running a test; during a run it is ignored.
    void reject() override;

    // The answer and the stop the buttons give the run.
    const sonmira::run::AnswerState& answer() const { return m_answer; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void Button3Click();

private:
    void handlePendingInput() override;
    void waitForInput() override;
    void showImage() override;
    void loadImage(const std::string& path) override;
    void hideImage() override;
    std::chrono::steady_clock::time_point showText(const std::string& text,
                                                   const std::string& button) override;
    void showAnswerButtons() override;
    void showProgress(const std::string& line) override;

    // Puts the window where [Window] asks: on its screen, full screen with the controls
    // centred, scaled. A screen that does not exist leaves it where it was and is kept for
    // START TEST to refuse.
    void placeOnScreen();
    void layOutControls(int width, int height, double scale);

    // The run START TEST starts, unless the screen [Window] names is missing or the run refuses.
    std::optional<sonmira::run::Refusal> runTest();
    void refusedToStart(const sonmira::run::Refusal& refusal);
    // When the press of the click `button` just reported was made, from the press event's
    // own time when it lies after `earliest`; else now.
    std::chrono::steady_clock::time_point
    clickMoment(const QObject* button, std::chrono::steady_clock::time_point earliest);
    // Closes at once when idle; during a run, when the run's handler has finished.
    void setModalResult(int result);

    std::unique_ptr<Ui::TForm2> m_ui;
    const sonmira::setup::TestState& m_test;
    sonmira::media::Player& m_player;
    sonmira::media::Pause& m_pause;
    sonmira::media::OutputControl& m_output;
    sonmira::run::RandomSource& m_random;
    sonmira::run::AnswerState m_answer;
    bool m_running = false;
    std::optional<int> m_modalResult; // set: close when the run is over
    // The last mouse press on a button: its own time stamp and when it was delivered.
    struct Press {
        const QObject* button;
        std::uint64_t stampMs;
        std::chrono::steady_clock::time_point delivered;
    };
    std::optional<Press> m_press;
    std::chrono::steady_clock::time_point m_runStart;
    // Every control's designed geometry and font, which [Window] scales and centres.
    struct Designed {
        QWidget* control;
        QRect geometry;
        QFont font;
        QSize iconSize;
    };
    std::vector<Designed> m_designed;
    bool m_placed = false; // the last showing was placed by [Window]
    std::optional<std::string> m_screenProblem;
};
