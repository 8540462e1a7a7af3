// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Unit2.h"

#include "run/EventMoment.h"
#include "run/PictureError.h"
#include "setup/ErrorDisplay.h"
#include "setup/SessionKeys.h"
#include "ui_Unit2.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include <cmath>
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

// A text for the subject from a file: UTF-8 where it is valid UTF-8, else 8-bit text in the
// Windows way, Latin-1, so that an accented letter of an old file is not shown as a box.
QString subjectText(const std::string& text) {
    const QString decoded = QString::fromUtf8(text);
    if (decoded.contains(QChar::ReplacementCharacter) &&
        text.find("\xEF\xBF\xBD") == std::string::npos)
        return QString::fromLatin1(text);
    return decoded;
}

// The window as designed: its size, and its place on the screen it opens on.
constexpr setup::Box kDesignedArea{0, 0, 675, 446};
const QPoint kDesignedPlace(269, 197);

} // namespace

TForm2::TForm2(const setup::TestState& test, media::Player& player, media::Pause& pause,
               media::OutputControl& output, run::RandomSource& random, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TForm2>()), m_test(test), m_player(player),
      m_pause(pause), m_output(output), m_random(random) {
    m_ui->setupUi(this);
    move(kDesignedPlace);
    m_ui->BitBtn1->setIcon(transparentPicture(QStringLiteral(":/buttons/Same.bmp")));
    m_ui->BitBtn2->setIcon(transparentPicture(QStringLiteral(":/buttons/Different.bmp")));
    m_ui->Text1->setVisible(false);
    m_ui->Button3->setVisible(false);
    m_ui->Label1->setVisible(false);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* button = qobject_cast<QPushButton*>(control);
        m_designed.push_back({control, control->geometry(), control->font(),
                              button != nullptr ? button->iconSize() : QSize()});
    }

    // Every key the window and its controls get passes this window first; see eventFilter.
    installEventFilter(this);
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    connect(m_ui->Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
}

TForm2::~TForm2() = default;

int TForm2::exec() {
    m_modalResult.reset();
    m_ui->Button1->setEnabled(true);
    // The next subject must not see the last picture of the previous one.
    m_ui->Image1->clear();
    m_ui->Text1->setVisible(false);
    m_ui->Button3->setVisible(false);
    m_ui->Label1->setVisible(false);
    m_ui->BitBtn1->setVisible(true);
    m_ui->BitBtn2->setVisible(true);
    placeOnScreen();
    return QDialog::exec();
}

void TForm2::Button1Click() {
    using namespace std::chrono_literals;
    // START TEST is pressed with nothing else running: its press cannot be older than this.
    m_runStart = clickMoment(m_ui->Button1, std::chrono::steady_clock::now() - 1s);
    m_answer.StopRequested = false;
    m_ui->Button1->setEnabled(false);
    m_ui->Button2->setEnabled(true);
    m_running = true;
    // The new state on screen before the first sound, which blocks the window until it ends.
    repaint();
    std::optional<run::Refusal> refusal;
    try {
        refusal = runTest();
        if (!refusal)
            m_modalResult = QDialog::Accepted;
    } catch (const std::exception& error) {
        setup::showError(this, error.what());
    }
    if (refusal)
        refusedToStart(*refusal);
    m_running = false;
    if (m_modalResult)
        done(*m_modalResult);
}

std::optional<run::Refusal> TForm2::runTest() {
    if (m_screenProblem)
        return run::Refusal::ofSetup(*m_screenProblem);
    run::TrialLoop loop(m_test, m_player, m_pause, m_output, m_random, m_answer, *this);
    loop.startedAt(run::RunStart::at(m_runStart));
    return loop.runUnlessRefused();
}

// Nothing was played or drawn: the experimenter fixes the name and starts again.
void TForm2::refusedToStart(const run::Refusal& refusal) {
    setup::showError(this, refusal.message);
    m_ui->Button1->setEnabled(true);
}

void TForm2::Button2Click() {
    m_answer.StopRequested = true;
    setModalResult(QDialog::Accepted);
}

void TForm2::BitBtn1Click() {
    m_answer.Response = 0;
    m_answer.ResponseMoment = clickMoment(m_ui->BitBtn1, m_runStart);
}

void TForm2::BitBtn2Click() {
    m_answer.Response = 1;
    m_answer.ResponseMoment = clickMoment(m_ui->BitBtn2, m_runStart);
}

void TForm2::Button3Click() {
    m_answer.ContinueRequested = true;
    m_answer.ContinueMoment = clickMoment(m_ui->Button3, m_runStart);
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

std::chrono::steady_clock::time_point TForm2::showText(const std::string& text,
                                                       const std::string& button) {
    m_ui->BitBtn1->setVisible(false);
    m_ui->BitBtn2->setVisible(false);
    m_ui->Text1->setText(subjectText(text));
    m_ui->Button3->setText(QString::fromUtf8(button));
    m_ui->Text1->setVisible(true);
    m_ui->Button3->setVisible(true);
    repaint();
    return std::chrono::steady_clock::now();
}

// Painted at once: the next trial's sounds block the window until they end.
void TForm2::showAnswerButtons() {
    m_ui->Text1->setVisible(false);
    m_ui->Button3->setVisible(false);
    m_ui->BitBtn1->setVisible(true);
    m_ui->BitBtn2->setVisible(true);
    repaint();
}

void TForm2::showProgress(const std::string& line) {
    m_ui->Label1->setText(QString::fromUtf8(line));
    m_ui->Label1->setVisible(true);
    m_ui->Label1->repaint();
}

void TForm2::placeOnScreen() {
    const setup::WindowPlacement& wanted = m_test.Session.Window;
    m_screenProblem.reset();
    const bool placed = !wanted.Screen.empty() || wanted.FullScreen || wanted.Scale != 1.0;
    if (!placed && !m_placed)
        return;
    m_placed = placed;
    QScreen* screen = this->screen();
    if (!wanted.Screen.empty()) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<std::string> names;
        for (const QScreen* one : screens)
            names.push_back(one->name().toStdString());
        const std::optional<std::size_t> chosen = setup::chooseScreen(wanted.Screen, names);
        if (!chosen) {
            m_screenProblem = setup::missingScreenText(wanted.Screen, names);
            return;
        }
        screen = screens[static_cast<qsizetype>(*chosen)];
        // A screen of its own X display is another root window: the window is made anew there.
        setScreen(screen);
    }
    const QRect area = screen->geometry();
    setWindowState(wanted.FullScreen ? Qt::WindowFullScreen : Qt::WindowNoState);
    if (wanted.FullScreen) {
        setGeometry(area);
        layOutControls(area.width(), area.height(), wanted.Scale);
    } else {
        const int width = static_cast<int>(std::lround(kDesignedArea.width * wanted.Scale));
        const int height = static_cast<int>(std::lround(kDesignedArea.height * wanted.Scale));
        resize(width, height);
        move(area.topLeft() + kDesignedPlace);
        layOutControls(width, height, wanted.Scale);
    }
}

void TForm2::layOutControls(int width, int height, double scale) {
    for (const Designed& one : m_designed) {
        const QRect& g = one.geometry;
        const setup::Box box = setup::centredBox({g.x(), g.y(), g.width(), g.height()},
                                                 kDesignedArea, width, height, scale);
        one.control->setGeometry(box.x, box.y, box.width, box.height);
        QFont font = one.font;
        font.setPointSizeF(one.font.pointSizeF() * scale);
        one.control->setFont(font);
        if (auto* button = qobject_cast<QPushButton*>(one.control))
            button->setIconSize(one.iconSize * scale);
    }
}
