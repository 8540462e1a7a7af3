// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/ChildProcess.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace sonmira::faults {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Drives the windows of an X display from outside, as a person would, through xdotool and
// ImageMagick's import. Windows are X window ids in decimal. Every call blocks
// until its command is done and throws std::runtime_error naming the command when it fails.
class Desktop {
public:
    explicit Desktop(std::string display);

    const std::string& display() const { return m_display; }

    // Mapped windows of process `pid` whose title matches the regular expression `title`.
    std::vector<std::string> windows(pid_t pid, const std::string& title) const;
    // Mapped windows of process `pid` without a title: popups such as a completer's list.
    std::vector<std::string> untitledWindows(pid_t pid) const;
    // Position on the screen and size of a window's client area.
    Rect geometry(const std::string& window) const;

    // Moves the pointer to (x, y) on the screen and clicks the left button there.
    void click(int x, int y) const;
    // Types into the window that has the keyboard focus.
    void type(const std::string& text) const;
    // Presses keys given by xdotool's names ("Return", "ctrl+a") in the focused window.
    void key(const std::string& keys) const;
    void focus(const std::string& window) const;

    // Saves the screen's `area` as a picture file (PNG by the name's extension).
    void screenshot(const Rect& area, const std::string& file) const;

private:
    testing::ProcessOptions onDisplay() const;
    testing::CommandResult run(const std::vector<std::string>& command) const;
    std::vector<std::string> search(const std::vector<std::string>& criteria) const;

    std::string m_display;
};

} // namespace sonmira::faults
