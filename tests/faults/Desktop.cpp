#include "tests/faults/Desktop.h"

#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace sonmira::faults {

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// xwininfo's value for `label`, as in "  Absolute upper-left X:  374".
std::string fieldOf(const std::string& report, const std::string& label) {
    const auto at = report.find(label + ":");
    if (at == std::string::npos)
        throw std::runtime_error("xwininfo gave no \"" + label + "\":\n" + report);
    const auto start = report.find_first_not_of(' ', at + label.size() + 1);
    return report.substr(start, report.find('\n', start) - start);
}

} // namespace

Desktop::Desktop(std::string display) : m_display(std::move(display)) {}

ProcessOptions Desktop::onDisplay() const {
    ProcessOptions options;
    options.environment["DISPLAY"] = m_display;
    return options;
}

CommandResult Desktop::run(const std::vector<std::string>& command) const {
    const ProcessOptions options = onDisplay();
    CommandResult result = runCommand(command, options);
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0)
        throw std::runtime_error("\"" + joined(command) +
                                 "\" failed: " + describeStatus(result.status));
    return result;
}

std::vector<std::string> Desktop::search(const std::vector<std::string>& criteria) const {
    std::vector<std::string> command{"xdotool", "search", "--all", "--onlyvisible"};
    command.insert(command.end(), criteria.begin(), criteria.end());
    // xdotool search exits with 1 when no window matches.
    return linesOf(runCommand(command, onDisplay()).output);
}

std::vector<std::string> Desktop::windows(pid_t pid, const std::string& title) const {
    return search({"--pid", std::to_string(pid), "--name", title});
}

std::vector<std::string> Desktop::popups(pid_t pid) const {
    std::vector<std::string> found;
    for (const std::string& window : search({"--pid", std::to_string(pid)}))
        if (fieldOf(run({"xwininfo", "-id", window}).output, "Override Redirect State") == "yes")
            found.push_back(window);
    return found;
}

Rect Desktop::geometry(const std::string& window) const {
    const std::string report = run({"xwininfo", "-id", window}).output;
    return {std::stoi(fieldOf(report, "Absolute upper-left X")),
            std::stoi(fieldOf(report, "Absolute upper-left Y")),
            std::stoi(fieldOf(report, "Width")), std::stoi(fieldOf(report, "Height"))};
}

void Desktop::click(int x, int y) const {
    // No --sync: when the pointer is already there, xdotool waits 15 s for a move that never
    // comes. The X server handles the move before the click anyway.
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void Desktop::type(const std::string& text) const {
    run({"xdotool", "type", "--delay", "5", "--", text});
}

void Desktop::key(const std::string& keys) const {
    run({"xdotool", "key", "--clearmodifiers", keys});
}

void Desktop::focus(const std::string& window) const {
    run({"xdotool", "windowfocus", "--sync", window});
}

void Desktop::screenshot(const Rect& area, const std::string& file) const {
    run({"import", "-window", "root", "-crop",
         std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
             std::to_string(area.x) + "+" + std::to_string(area.y),
         "+repage", file});
}

} // namespace sonmira::faults
