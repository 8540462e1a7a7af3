// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>

namespace sonmira::testaudio {

// Another program playing a sound file on a sink of the sound server this process reaches
// (paplay), as a mail notification or a browser tab would; killed with the object. Throws
// std::runtime_error when paplay cannot be started.
class OtherProgram {
public:
    // `name`: the application name the server shows for it.
    OtherProgram(const std::string& sink, const std::string& sound, const std::string& name);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    pid_t pid() const { return m_pid; }
    // Returns when the program has ended (its sound played out).
    void waitForExit();

private:
    pid_t m_pid = -1;
};

} // namespace sonmira::testaudio
