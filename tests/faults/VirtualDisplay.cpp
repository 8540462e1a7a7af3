// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/faults/VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace sonmira::faults {

namespace {

// Applies to each poll, that is, to the wait for each byte, not to the whole start-up.
constexpr int kStartLimitMs = 30'000;

} // namespace

VirtualDisplay::VirtualDisplay() {
    // pipeEnds[0] is the read end kept here; pipeEnds[1] is the write end whose number is given to
    // Xvfb both in its arguments and as the descriptor passed to the child.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("Cannot make a pipe for Xvfb: " +
                                 std::generic_category().message(errno));
    // -displayfd: Xvfb picks a free display number and writes it to the pipe once it accepts
    // clients, so neither a guessed number nor a wait is needed.
    testing::ProcessOptions options;
    options.passedDescriptor = pipeEnds[1];
    try {
        m_server = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen",
                                     "0", "1280x1024x24", "-br", "-nolisten", "tcp", "-noreset"},
            options);
    } catch (...) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        // Both ends are closed before rethrowing, so a failed start leaks no descriptor.
        throw;
    }
    ::close(pipeEnds[1]);

    // The write end is already closed here, so when Xvfb exits or closes its copy, poll reports a
    // hang-up, read returns 0 and the loop stops instead of waiting.
    std::string number;
    pollfd waiting{pipeEnds[0], POLLIN, 0};
    // Collects digits up to the newline: if Xvfb writes "99\n", number becomes "99" and m_name
    // ":99". A timeout (0) or a poll error (-1) ends the loop.
    while (::poll(&waiting, 1, kStartLimitMs) > 0) {
        char c = 0;
        if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(pipeEnds[0]);
    // Empty after a timeout, after the pipe closed before any digit, or when a newline came first.
    if (number.empty())
        throw std::runtime_error("Xvfb did not report a display within " +
                                 std::to_string(kStartLimitMs / 1000) + " s (is it installed?)");
    m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // m_server is always set, because the constructor throws otherwise. SIGTERM comes first, then
    // SIGKILL if the server has not exited within 10 s.
    m_server->signal(SIGTERM);
    if (!m_server->waitFor(std::chrono::seconds(10)))
        m_server->signal(SIGKILL);
}

} // namespace sonmira::faults
