// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/Player.h"
#include "setup/TestState.h"

#include <QWidget>

#include <memory>
#include <string>

class QDialog;
class QFileDialog;

namespace Ui {
class TForm1;
}

// The setup window: the experimenter types the subject and results file names, loads a
// parameter file, listens to pairs and starts the test window. It owns the test state that
// the test window reads, and shares the one player of the program.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    using Pdata = sonmira::setup::Pdata;

    TForm1(sonmira::media::Player& player, sonmira::media::OutputControl& output,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The window shown modally by "RUN TEST"; not owned.
    void setTestWindow(QDialog* testWindow) { m_testWindow = testWindow; }

    // The parameters, pairs and names a run uses, as loaded and typed so far.
    const sonmira::setup::TestState& testState() const { return m_test; }

    // Reads `fileName` into the test parameters and pairs and refills the list.
    void LoadParameters(const std::string& fileName);

private slots:
    void SubjectEditChange();
    void FileEditChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    std::string chooseParameterFile();
    // The pair of the selected line; none when no line is selected.
    const Pdata* selectedPair() const;

    std::unique_ptr<Ui::TForm1> m_ui;
    sonmira::setup::TestState m_test;
    sonmira::media::Player& MediaPlayer1;
    sonmira::media::OutputControl& m_output;
    QFileDialog* m_openDialog1 = nullptr; // owned as a child of the window
    QDialog* m_testWindow = nullptr;
};
