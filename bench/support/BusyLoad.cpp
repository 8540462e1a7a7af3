// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/BusyLoad.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace sonmira::bench {

BusyLoad::BusyLoad(unsigned processes) {
    for (unsigned i = 0; i < processes; ++i) {
        // The parent keeps every child's pid so that the destructor can end it.
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("cannot start a busy process");
        // In the child, PR_SET_PDEATHSIG has the kernel kill it when the parent dies, and
        // _exit(127) is reached only if execl fails.
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execl("/bin/sh", "sh", "-c", "while :; do :; done", nullptr);
            ::_exit(127);
        }
        m_pids.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

BusyLoad::~BusyLoad() {
    // All children are killed first and then reaped, so none is left as a zombie.
    for (const pid_t pid : m_pids)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids)
        ::waitpid(pid, nullptr, 0);
}

} // namespace sonmira::bench
