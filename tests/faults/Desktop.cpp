// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/Desktop.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace sonmira::faults {

namespace {

// Joins the words with single spaces, for error messages.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Empty lines are dropped, so a trailing newline adds no empty entry and empty output gives an
// empty list.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The value of `name` in xdotool's --shell output ("X=374\nY=331\n...").
int shellValue(const std::string& output, const std::string& name) {
    for (const std::string& line : linesOf(output))
        if (line.rfind(name + "=", 0) == 0)
            return std::stoi(line.substr(name.size() + 1));
    throw std::runtime_error("xdotool gave no " + name + ":\n" + output);
}

} // namespace

Desktop::Desktop(std::string display) : m_display(std::move(display)) {}

// Only DISPLAY is set; the rest of the environment is left as runCommand leaves it.
testing::ProcessOptions Desktop::onDisplay() const {
    testing::ProcessOptions options;
    options.environment["DISPLAY"] = m_display;
    return options;
}

// Throws when the command is ended by a signal or exits with any status other than 0.
testing::CommandResult Desktop::run(const std::vector<std::string>& command) const {
    const testing::ProcessOptions options = onDisplay();
    testing::CommandResult result = testing::runCommand(command, options);
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0)
        throw std::runtime_error("\"" + joined(command) +
                                 "\" failed: " + testing::describeStatus(result.status));
    return result;
}

// Calls runCommand directly rather than `run`, so that "no match" yields an empty list instead of
// an exception.
std::vector<std::string> Desktop::search(const std::vector<std::string>& criteria) const {
    std::vector<std::string> command{"xdotool", "search", "--all", "--onlyvisible"};
    command.insert(command.end(), criteria.begin(), criteria.end());
    // xdotool search exits with 1 when no window matches.
    return linesOf(testing::runCommand(command, onDisplay()).output);
}

std::vector<std::string> Desktop::windows(pid_t pid, const std::string& title) const {
    return search({"--pid", std::to_string(pid), "--name", title});
}

// The "." pattern matches any window whose title has at least one character; every window not in
// that list is untitled.
std::vector<std::string> Desktop::untitledWindows(pid_t pid) const {
    const std::vector<std::string> titled = search({"--pid", std::to_string(pid), "--name", "."});
    std::vector<std::string> untitled;
    for (const std::string& window : search({"--pid", std::to_string(pid)}))
        if (std::find(titled.begin(), titled.end(), window) == titled.end())
            untitled.push_back(window);
    return untitled;
}

// The four values are parsed from getwindowgeometry's --shell output.
Rect Desktop::geometry(const std::string& window) const {
    const std::string output = run({"xdotool", "getwindowgeometry", "--shell", window}).output;
    return {shellValue(output, "X"), shellValue(output, "Y"), shellValue(output, "WIDTH"),
            shellValue(output, "HEIGHT")};
}

void Desktop::click(int x, int y) const {
    // No --sync: when the pointer is already there, xdotool waits 15 s for a move that never
    // comes. The X server handles the move before the click anyway.
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void Desktop::type(const std::string& text) const {
    // A 5 ms delay between keys; "--" keeps text that starts with '-' from being read as an
    // option.
    run({"xdotool", "type", "--delay", "5", "--", text});
}

void Desktop::key(const std::string& keys) const {
    // --clearmodifiers releases any modifier keys held down while the keys are pressed.
    run({"xdotool", "key", "--clearmodifiers", keys});
}

void Desktop::focus(const std::string& window) const {
    // --sync waits until the window actually has the focus.
    run({"xdotool", "windowfocus", "--sync", window});
}

// The crop is written as WxH+X+Y, so {10, 20, 300, 200} gives "300x200+10+20"; +repage keeps that
// offset out of the saved picture.
void Desktop::screenshot(const Rect& area, const std::string& file) const {
    run({"import", "-window", "root", "-crop",
         std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
             std::to_string(area.x) + "+" + std::to_string(area.y),
         "+repage", file});
}

} // namespace sonmira::faults
