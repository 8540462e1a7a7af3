// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/badinput/Unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace sonmira::badinput {

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 125;

} // namespace

std::optional<ChildOutput> runUnprivileged(const std::vector<std::string>& command) {
    // Everything the child needs is ready before fork: between fork and exec it may only
    // make system calls.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const bool root = ::geteuid() == 0;

    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("Cannot make a pipe for " + command.front());
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("Cannot start " + command.front());
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::close(channel[0]);
        ::close(channel[1]);
        if (root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(kCannotDrop);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    ChildOutput result;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (root && result.exitCode == kCannotDrop)
        return std::nullopt;
    return result;
}

} // namespace sonmira::badinput
