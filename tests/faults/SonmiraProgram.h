// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/faults/Desktop.h"
#include "tests/support/ChildProcess.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sonmira::faults {

struct ProgramOptions {
    std::string folder; // working directory at start
    // What starts the program, when not the program itself: a launcher that execs it, so that
    // the process started is the program's.
    std::vector<std::string> launcher;
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<uid_t> user; // run as this user id, with the same group id and no other groups
    std::string log;           // receives the program's stdout and stderr
    std::string messagesFile;  // receives what its message boxes say (see MessageSpy.cpp)
};

enum class Answer { Same, Different };

// The real program, started on a display and driven through its windows by clicks and keys
// at the places the window descriptions give. Every call waits until the window it acts on
// is shown (up to kPatience) and throws std::runtime_error when it does not appear. Clicks
// made while the program plays a sound wait in its input queue, as they would for a person.
// The program is killed when the object goes.
class SonmiraProgram {
public:
    // Starts the program and waits for its setup window.
    SonmiraProgram(const Desktop& desktop, const ProgramOptions& options);
    ~SonmiraProgram();
    SonmiraProgram(const SonmiraProgram&) = delete;
    SonmiraProgram& operator=(const SonmiraProgram&) = delete;

    pid_t pid() const { return m_process->pid(); }
    bool running() { return m_process->running(); }
    // SIGKILL, as a crash or a power cut would end it; returns once it has ended.
    void kill();

    // Setup window.
    // Chooses `path` in the file dialog of "Load Parameters" by typing it.
    void loadParameters(const std::string& path);
    void setSubject(const std::string& name);
    void setResultsFile(const std::string& name);
    void clickPlayExample();
    // Clicks "RUN TEST" and waits for the test window.
    void runTest();

    // Test window.
    void clickStartTest();
    void clickStopTest();
    void clickAnswer(Answer answer);
    // The button shown with a text (instructions, a break, the end).
    void clickContinue();
    bool testWindowShown() const;

    // The window of a message box, when one is shown.
    std::optional<std::string> errorBox() const;
    // Waits for the next message box and returns its text; the box stays shown. Throws when
    // it is not the error display's: a stop icon under the title "Sonmira".
    std::string waitForErrorMessage();
    // Presses the box's OK and waits until it has gone.
    void closeErrorBox();

private:
    std::string waitForWindow(const std::string& title, const std::string& what) const;
    void clickControl(const std::string& window, const std::string& uiFile,
                      const std::string& control) const;
    std::string testWindow() const;

    const Desktop& m_desktop;
    std::string m_messagesFile;
    int m_messages = -1; // the spy's descriptor
    std::size_t m_messagesRead = 0;
    std::unique_ptr<testing::ChildProcess> m_process;
    std::string m_setupWindow;
};

} // namespace sonmira::faults
