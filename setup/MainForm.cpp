// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/MainForm.h"

#include "media/Pause.h"
#include "setup/ErrorDisplay.h"
#include "setup/ParameterFile.h"
#include "setup/PlaybackText.h"
#include "ui_MainForm.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <exception>

using namespace sonmira;

TForm1::TForm1(media::Player& player, media::OutputControl& output, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), MediaPlayer1(player),
      m_output(output) {
    m_ui->setupUi(this);
    move(374, 331);
    // Labels take the width of their text, whatever the font this desktop substitutes.
    m_ui->Label1->adjustSize();
    m_ui->Label2->adjustSize();

    connect(m_ui->SubjectEdit, &QLineEdit::textChanged, this, &TForm1::SubjectEditChange);
    connect(m_ui->FileEdit, &QLineEdit::textChanged, this, &TForm1::FileEditChange);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

    // Both boxes show the names a run would use until they are edited.
    m_ui->SubjectEdit->setText(QString::fromLocal8Bit(m_test.Subject));
    m_ui->FileEdit->setText(QString::fromLocal8Bit(m_test.ResultsFileName));
}

TForm1::~TForm1() = default;

void TForm1::SubjectEditChange() {
    m_test.Subject = m_ui->SubjectEdit->text().toLocal8Bit().toStdString();
}

void TForm1::FileEditChange() {
    m_test.ResultsFileName = m_ui->FileEdit->text().toLocal8Bit().toStdString();
}

void TForm1::Button1Click() {
    m_test.ParamFileName = chooseParameterFile();
    LoadParameters(m_test.ParamFileName);
}

// Shows the file dialog in the working directory. Choosing a file makes its folder the working
// directory, so the experiment's relative sound names, results file and "../Images" resolve
// against it. Cancelling gives the bare "default.ini", looked up in the working directory.
std::string TForm1::chooseParameterFile() {
    // Built on first use: a file dialog is most of the window's start-up time. Kept after that,
    // so that the next use fills in the name chosen before.
    if (m_openDialog1 == nullptr) {
        m_openDialog1 = new QFileDialog(this);
        m_openDialog1->setOption(QFileDialog::DontUseNativeDialog);
        m_openDialog1->setFileMode(QFileDialog::AnyFile);
        m_openDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    }
    m_openDialog1->setDirectory(QStringLiteral("."));
    m_openDialog1->setNameFilter(QStringLiteral("par files (*.ini)"));
    if (m_openDialog1->exec() != QDialog::Accepted || m_openDialog1->selectedFiles().isEmpty())
        return "default.ini";
    const QFileInfo chosen(m_openDialog1->selectedFiles().constFirst());
    m_openDialog1->selectFile(chosen.fileName());
    QDir::setCurrent(chosen.absolutePath());
    return chosen.absoluteFilePath().toLocal8Bit().toStdString();
}

void TForm1::LoadParameters(const std::string& fileName) {
    setup::LoadResult loaded = setup::loadParameters(fileName);
    m_ui->ListBox1->clear();
    // The names typed stay; everything the file gives is replaced.
    setup::takeParameters(m_test, std::move(loaded.params), std::move(loaded.output));

    QStringList lines;
    lines.reserve(static_cast<qsizetype>(m_test.Pairs.size()));
    for (const Pdata& pair : m_test.Pairs)
        lines.append(QString::fromLocal8Bit(setup::listLine(pair)));
    m_ui->ListBox1->addItems(lines);
    if (!lines.isEmpty())
        m_ui->ListBox1->setCurrentRow(0);

    m_ui->Button2->setEnabled(!m_test.Pairs.empty());
    m_ui->Button3->setEnabled(!m_test.Pairs.empty());
    if (loaded.problem)
        setup::showError(this, *loaded.problem);
}

// The selected line's pair. Ctrl+click takes the selection away but leaves the current row
// behind, so the current row alone does not say that a line is selected.
const TForm1::Pdata* TForm1::selectedPair() const {
    const QList<QListWidgetItem*> selected = m_ui->ListBox1->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int i = m_ui->ListBox1->row(selected.constFirst());
    if (i < 0 || i >= static_cast<int>(m_test.Pairs.size()))
        return nullptr;
    return &m_test.Pairs[static_cast<std::size_t>(i)];
}

// Plays the selected pair in file order; with no line selected there is nothing to play. It
// plays to the experiment's output at whatever volumes are set: the experimenter listens
// with it and sets the levels.
void TForm1::Button2Click() {
    try {
        const Pdata* pair = selectedPair();
        if (pair == nullptr)
            return;
        if (m_test.OutputProblem)
            throw media::OutputRefused(*m_test.OutputProblem);
        m_output.choose(m_test.Output);
        const std::uint32_t isiMs = media::pauseForIsi(m_test.Isi);
        const media::PairTiming heard = MediaPlayer1.playPair(pair->Stim1, isiMs, pair->Stim2);
        const std::vector<std::string> notes =
            setup::playbackNotes(heard, pair->Stim1, pair->Stim2, isiMs);
        if (!notes.empty()) {
            std::string text = "The pair was not heard as the parameter file sets it: ";
            for (std::size_t i = 0; i < notes.size(); ++i)
                text += (i == 0 ? "" : "; ") + notes[i];
            setup::showError(this, text + ".");
        }
    } catch (const std::exception& error) {
        setup::showError(this, error.what());
    }
}

void TForm1::Button3Click() {
    if (m_testWindow != nullptr)
        m_testWindow->exec();
}
