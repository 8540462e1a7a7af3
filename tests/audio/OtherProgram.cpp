// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/OtherProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

// Starts paplay as a child with posix_spawnp, which searches PATH, handing it this process's
// environment so it reaches the same sound server. The destructor kills and reaps the child;
// waitForExit reaps it and sets the pid to -1, so the later kill is skipped.
extern char** environ;

namespace sonmira::testaudio {

OtherProgram::OtherProgram(const std::string& sink, const std::string& sound,
                           const std::string& name) {
    std::string device = "--device=" + sink;
    std::string client = "--client-name=" + name;
    std::string file = sound;
    std::string program = "paplay";
    // Kept in named strings because the argument vector needs writable char pointers; nullptr ends
    // it.
    std::vector<char*> arguments{program.data(), device.data(), client.data(), file.data(),
                                 nullptr};
    if (::posix_spawnp(&m_pid, "paplay", nullptr, nullptr, arguments.data(), environ) != 0)
        throw std::runtime_error("cannot start paplay");
}

OtherProgram::~OtherProgram() {
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    waitForExit();
}

void OtherProgram::waitForExit() {
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace sonmira::testaudio
