// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Unit2.h"

#include "run/EventMoment.h"
#include "run/PictureError.h"
#include "run/ResultsFile.h"
#include "run/TimingLog.h"
#include "setup/ErrorDisplay.h"
#include "ui_Unit2.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>

#include <exception>
#include <stdexcept>
#include <utility>

using namespace sonmira;

namespace {

// A button picture with the colour of its bottom-left pixel drawn transparent.
QIcon transparentPicture(const QString& resource) {
    QPixmap picture(resource);
    const QImage image = picture.toImage();
    picture.setMask(QBitmap::fromImage(
        image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
    return QIcon(picture);
}

} // namespace

TForm2::TForm2(const setup::TestState& test, media::Player& player, media::Pause& pause,
               media::OutputControl& output, run::RandomSource& random, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TForm2>()), m_test(test), m_player(player),
      m_pause(pause), m_output(output), m_random(random) {
    m_ui->setupUi(this);
    move(269, 197);
    m_ui->BitBtn1->setIcon(transparentPicture(QStringLiteral(":/buttons/Same.bmp")));
    m_ui->BitBtn2->setIcon(transparentPicture(QStringLiteral(":/buttons/Different.bmp")));

    // Every key the window and its controls get passes this window first; see eventFilter.
    installEventFilter(this);
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
}

TForm2::~TForm2() = default;

int TForm2::exec() {
    m_modalResult.reset();
    m_ui->Button1->setEnabled(true);
    // The next subject must not see the last picture of the previous one.
    m_ui->Image1->clear();
    return QDialog::exec();
}

void TForm2::Button1Click() {
    using namespace std::chrono_literals;
    // START TEST is pressed with nothing else running: its press cannot be older than this.
    m_runStart = clickMoment(m_ui->Button1, std::chrono::steady_clock::now() - 1s);
    StopRequested = false;
    m_ui->Button1->setEnabled(false);
    m_ui->Button2->setEnabled(true);
    m_running = true;
    try {
        run::TrialLoop loop(m_test, m_player, m_pause, m_output, m_random, *this, *this);
        loop.startedAt(run::RunStart::at(m_runStart));
        loop.run();
        m_modalResult = QDialog::Accepted;
    } catch (const run::RunRefused& error) {
        refusedToStart(error);
    } catch (const run::ResultsOpenError& error) {
        refusedToStart(error);
    } catch (const run::TimingLogOpenError& error) {
        refusedToStart(error);
    } catch (const media::OutputRefused& error) {
        refusedToStart(error);
    } catch (const std::exception& error) {
        setup::showError(this, error.what());
    }
    m_running = false;
    if (m_modalResult)
        done(*m_modalResult);
}

// Nothing was played or drawn: the experimenter fixes the name and starts again.
void TForm2::refusedToStart(const std::exception& error) {
    setup::showError(this, error.what());
    m_ui->Button1->setEnabled(true);
}

void TForm2::Button2Click() {
    StopRequested = true;
    setModalResult(QDialog::Accepted);
}

void TForm2::BitBtn1Click() {
    Response = 0;
    ResponseMoment = clickMoment(m_ui->BitBtn1, m_runStart);
}

void TForm2::BitBtn2Click() {
    Response = 1;
    ResponseMoment = clickMoment(m_ui->BitBtn2, m_runStart);
}

// The press, not the release: the subject has decided when the button goes down. Clicks made
// while the sounds play are delivered only after them, so the delivery moment alone would
// lengthen every such response time by the wait.
std::chrono::steady_clock::time_point
TForm2::clickMoment(const QObject* button, std::chrono::steady_clock::time_point earliest) {
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    if (!press || press->button != button)
        return std::chrono::steady_clock::now();
    return run::eventMoment(press->stampMs, press->delivered, earliest);
}

// During a run only a click answers or stops. Disabling START TEST hands the keyboard focus
// to the "same" button, where a Space, meant for nothing, would record an answer; Tab and
// Space would reach STOP TEST. Keys the window takes while idle keep the designed tab order.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        m_press = Press{watched, static_cast<QMouseEvent*>(event)->timestamp(),
                        std::chrono::steady_clock::now()};
    if (m_running && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                      event->type() == QEvent::ShortcutOverride))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Escape closes an idle window. During a run it is ignored rather than remembered: kept, it
// would close the window right after a later error box, which must leave it shown.
void TForm2::reject() {
    if (!m_running)
        setModalResult(QDialog::Rejected);
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->ignore();
    setModalResult(QDialog::Rejected);
}

void TForm2::setModalResult(int result) {
    m_modalResult = result;
    if (!m_running)
        done(result);
}

void TForm2::handlePendingInput() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TForm2::waitForInput() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TForm2::showImage() {
    m_ui->Image1->setVisible(true);
}

void TForm2::hideImage() {
    m_ui->Image1->setVisible(false);
}

void TForm2::loadImage(const std::string& path) {
    const QString name = QString::fromLocal8Bit(path);
    QImageReader reader(name);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // The box is already shown: left as it is, it would show the previous trial's tick
        // or cross as this answer's feedback, behind the error box and after it.
        m_ui->Image1->clear();
        throw run::PictureError(path, reader.errorString().toLocal8Bit().toStdString());
    }
    m_ui->Image1->setPixmap(QPixmap::fromImage(picture));
}
