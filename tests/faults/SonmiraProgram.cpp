// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/SonmiraProgram.h"

#include "tests/faults/Patience.h"
#include "tests/faults/UiLayout.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace sonmira::faults {

namespace {

// Only read for the controls' designed rectangles, which clickControl turns into screen points.
const std::string kSetupUi = SONMIRA_SOURCE_DIR "/resources/MainForm.ui";
const std::string kTestUi = SONMIRA_SOURCE_DIR "/resources/Unit2.ui";
constexpr int kCriticalIcon = 3; // QMessageBox::Critical

std::vector<std::string> commandFor(const ProgramOptions& options) {
    std::vector<std::string> command;
    // With a user id, for example 1000, the command becomes "setpriv --reuid=1000 --regid=1000
    // --clear-groups" followed by the program or launcher. Without one, the program or launcher is
    // started directly.
    if (options.user) {
        const std::string id = std::to_string(*options.user);
        command = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    if (options.launcher.empty())
        command.push_back(SONMIRA_PROGRAM);
    else
        command.insert(command.end(), options.launcher.begin(), options.launcher.end());
    return command;
}

testing::ProcessOptions processOptions(const Desktop& desktop, const ProgramOptions& options,
                                       int messages) {
    testing::ProcessOptions process;
    process.folder = options.folder;
    // The test's own environment is copied first, so these four entries always override any value
    // a test gave for the same names.
    process.environment = options.environment;
    process.environment["DISPLAY"] = desktop.display();
    process.environment["QT_QPA_PLATFORM"] = "xcb";
    process.environment["LD_PRELOAD"] = SONMIRA_MESSAGE_SPY;
    process.environment["SONMIRA_MESSAGE_SPY_FD"] = std::to_string(messages);
    process.outputFile = options.log;
    process.passedDescriptor = messages;
    return process;
}

int openMessages(const std::string& file) {
    // O_TRUNC starts every object with an empty file, which is what m_messagesRead starting at 0
    // relies on.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Cannot open \"" + file + "\" for the program's messages: " +
                                 std::generic_category().message(errno));
    return fd;
}

struct ShownMessage {
    int icon = 0;
    std::string title;
    std::string text;
};

std::vector<ShownMessage> shownMessages(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    std::vector<ShownMessage> messages;
    // Records end in the ASCII record separator and hold icon, title and text split by the unit
    // separator. For example "3␟Sonmira␟Cannot…␞" gives {3, "Sonmira", "Cannot…"}. A final piece
    // with no separator yet is skipped. Text after the second unit separator is taken whole.
    for (std::string record; std::getline(stream, record, '\x1e');) {
        if (stream.eof())
            break; // still being written
        const auto first = record.find('\x1f');
        const auto second = record.find('\x1f', first + 1);
        messages.push_back({std::stoi(record.substr(0, first)),
                            record.substr(first + 1, second - first - 1),
                            record.substr(second + 1)});
    }
    return messages;
}

} // namespace

SonmiraProgram::SonmiraProgram(const Desktop& desktop, const ProgramOptions& options)
    : m_desktop(desktop), m_messagesFile(options.messagesFile),
      m_messages(openMessages(options.messagesFile)) {
    // The descriptor is opened in the initializer list because the child needs it at start. On
    // failure the destructor does not run for a half-built object, so the process and descriptor
    // are released here before rethrowing.
    try {
        m_process = std::make_unique<testing::ChildProcess>(
            commandFor(options), processOptions(desktop, options, m_messages));
        m_setupWindow = waitForWindow("^Sonmira$", "the setup window");
    } catch (...) {
        m_process.reset();
        ::close(m_messages);
        throw;
    }
}

SonmiraProgram::~SonmiraProgram() {
    // The process goes before its descriptor is closed.
    m_process.reset();
    ::close(m_messages);
}

void SonmiraProgram::kill() {
    m_process->signal(SIGKILL);
    // Waiting reaps the killed process, so running() is false afterwards.
    m_process->wait();
}

std::string SonmiraProgram::waitForWindow(const std::string& title, const std::string& what) const {
    return *waitUntil(what, [&]() -> std::optional<std::string> {
        // Checked first, so a crash is reported with its exit status instead of waiting out
        // kPatience for a window that will never come. The title is a regular expression matched
        // per window, and the first match is used.
        if (!m_process->running())
            throw std::runtime_error("The program ended (" +
                                     testing::describeStatus(m_process->wait()) +
                                     ") while waiting for " + what);
        const auto found = m_desktop.windows(pid(), title);
        if (found.empty())
            return std::nullopt;
        return found.front();
    });
}

void SonmiraProgram::clickControl(const std::string& window, const std::string& uiFile,
                                  const std::string& control) const {
    // The click goes to the centre of the designed rectangle, offset by the window's position. For
    // example, a window at (100, 50) and a control at (10, 20) sized 80×30 gives a click at (150,
    // 85). This holds only while the running layout matches the .ui file.
    const Rect place = m_desktop.geometry(window);
    const Rect designed = designedGeometry(uiFile, control);
    m_desktop.click(place.x + designed.x + designed.width / 2,
                    place.y + designed.y + designed.height / 2);
}

void SonmiraProgram::loadParameters(const std::string& path) {
    clickControl(m_setupWindow, kSetupUi, "Button1");
    // The dialog's title is awaited before typing, so keys do not go to the setup window.
    const std::string dialog = waitForWindow("^Open$", "the file dialog");
    m_desktop.focus(dialog);
    m_desktop.type(path);
    m_desktop.key("Return");
    waitUntil("the file dialog to close",
              [&] { return m_desktop.windows(pid(), "^Open$").empty(); });
    // When the name was typed, Qt's file dialog leaves its completer popup open after it has
    // closed, and the popup takes the next click. A click on the window's empty corner
    // closes it, as a person's first click would.
    if (!m_desktop.untitledWindows(pid()).empty()) {
        // Two pixels in from the window's top-left corner, taken to be clear of any control.
        const Rect window = m_desktop.geometry(m_setupWindow);
        m_desktop.click(window.x + 2, window.y + 2);
        waitUntil("the file name popup to close",
                  [&] { return m_desktop.untitledWindows(pid()).empty(); });
    }
}

namespace {

// The focused line edit's text, replaced by `text`.
void replaceText(const Desktop& desktop, const std::string& text) {
    // Select-all then BackSpace empties the field. An empty name leaves it empty, since nothing is
    // typed.
    desktop.key("ctrl+a");
    desktop.key("BackSpace");
    if (!text.empty())
        desktop.type(text);
}

} // namespace

void SonmiraProgram::setSubject(const std::string& name) {
    // Focus first, for the same reason as in setResultsFile: after a dialog nothing returns the
    // keyboard to the window.
    m_desktop.focus(m_setupWindow);
    clickControl(m_setupWindow, kSetupUi, "SubjectEdit");
    replaceText(m_desktop, name);
}

void SonmiraProgram::setResultsFile(const std::string& name) {
    // Without a window manager nothing gives the window back the keyboard after a dialog.
    m_desktop.focus(m_setupWindow);
    clickControl(m_setupWindow, kSetupUi, "FileEdit");
    replaceText(m_desktop, name);
}

void SonmiraProgram::clickPlayExample() {
    clickControl(m_setupWindow, kSetupUi, "Button2");
}

void SonmiraProgram::runTest() {
    clickControl(m_setupWindow, kSetupUi, "Button3");
    waitForWindow("^Form2$", "the test window");
}

// Each test-window click looks the window up again, waiting if needed. A click after the window
// has closed therefore throws after kPatience.
std::string SonmiraProgram::testWindow() const {
    return waitForWindow("^Form2$", "the test window");
}

void SonmiraProgram::clickStartTest() {
    clickControl(testWindow(), kTestUi, "Button1");
}

void SonmiraProgram::clickStopTest() {
    clickControl(testWindow(), kTestUi, "Button2");
}

void SonmiraProgram::clickContinue() {
    clickControl(testWindow(), kTestUi, "Button3");
}

void SonmiraProgram::clickAnswer(Answer answer) {
    // Same maps to BitBtn1 and Different to BitBtn2.
    clickControl(testWindow(), kTestUi, answer == Answer::Same ? "BitBtn1" : "BitBtn2");
}

bool SonmiraProgram::testWindowShown() const {
    return !m_desktop.windows(pid(), "^Form2$").empty();
}

std::optional<std::string> SonmiraProgram::errorBox() const {
    // Any window of this process titled "Sonmira" other than the setup window is taken as a
    // message box. The first one found is returned.
    for (const std::string& window : m_desktop.windows(pid(), "^Sonmira$"))
        if (window != m_setupWindow)
            return window;
    return std::nullopt;
}

std::string SonmiraProgram::waitForErrorMessage() {
    waitUntil("a message box", [&] {
        if (!m_process->running())
            throw std::runtime_error("The program ended (" +
                                     testing::describeStatus(m_process->wait()) +
                                     ") while waiting for a message box");
        // Both conditions are needed. The window can appear before the spy's record is complete,
        // and an old record must not be mistaken for a new box.
        return errorBox() && shownMessages(m_messagesFile).size() > m_messagesRead;
    });
    // The count is advanced before the check below, so a box that fails it is not returned again
    // by the next call.
    const ShownMessage message = shownMessages(m_messagesFile).at(m_messagesRead++);
    if (message.icon != kCriticalIcon || message.title != "Sonmira")
        throw std::runtime_error("Not the error display: a box with icon " +
                                 std::to_string(message.icon) + " titled \"" + message.title +
                                 "\" says \"" + message.text + "\"");
    return message.text;
}

void SonmiraProgram::closeErrorBox() {
    const std::optional<std::string> box = errorBox();
    if (!box)
        throw std::runtime_error("No message box to close");
    m_desktop.focus(*box);
    // Return presses the box's default button. The wait then confirms that no other "Sonmira"
    // window remains.
    m_desktop.key("Return");
    waitUntil("the message box to close", [&] { return !errorBox(); });
}

} // namespace sonmira::faults
