// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <string>

namespace sonmira::calibrate {

// While the object lives, SIGINT and SIGTERM remove the paths handed to keep() (files, and
// folders emptied by removing what was kept after them) and then end the process as the
// signal would have. One object at a time; the previous handlers come back when it goes.
class RemovedOnSignal {
public:
    RemovedOnSignal();
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // Removed on a signal until the object goes. Throws std::length_error beyond a few
    // paths or a path longer than the system's limit.
    void keep(const std::string& path);

private:
    struct sigaction m_previousInterrupt {};
    struct sigaction m_previousTerminate {};
};

} // namespace sonmira::calibrate
