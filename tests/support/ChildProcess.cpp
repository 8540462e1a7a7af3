// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ChildProcess.h"

#include "tests/support/Unprivileged.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

// The process's own environment, copied as the base for the child's.
extern char** environ;

namespace sonmira::testing {

namespace {

// The system's text for an errno value.
std::string reason(int error) {
    return std::generic_category().message(error);
}

// Builds the current environment in a map, skipping entries without "=". The options then set or
// remove variables, and the result is emitted sorted as "name=value" strings.
std::vector<std::string> environmentFor(const ProcessOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    return entries;
}

// Pointers into each string's own buffer, ending with the null that exec needs; `strings` must
// stay alive and unchanged while these are used.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts `command` with its stdout and stderr on the given descriptors. Everything the child
// needs is prepared before fork: between fork and exec only async-signal-safe calls are made,
// since a test may run threads (the monitor recorder) when it starts a program.
pid_t spawn(const std::vector<std::string>& command, const ProcessOptions& options, int output,
            int errors) {
    if (command.empty())
        throw std::runtime_error("No command to start");
    // A non-const copy, because exec takes char* arguments.
    std::vector<std::string> arguments = command;
    std::vector<std::string> environment = environmentFor(options);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    // The child reports a failed chdir or exec through this pipe; exec closes it.
    int report[2];
    // O_CLOEXEC makes a successful exec close the child's write end, so the parent's read sees
    // end-of-file; a failure instead sends the errno value as an int.
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("Cannot make a pipe: " + reason(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error("Cannot start \"" + command[0] + "\": " + reason(error));
    }
    if (pid == 0) {
        // Before the death signal is set: a change of user clears it.
        if (options.asNobody && !becomeNobodyIfRoot())
            ::_exit(kCannotBecomeNobody);
        // Ends with the test, also when the test itself is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        // Clears close-on-exec on this descriptor only, so it is the one extra descriptor that
        // stays open in the program.
        if (options.passedDescriptor >= 0)
            ::fcntl(options.passedDescriptor, F_SETFD, 0);
        // A failed chdir skips exec, and its errno is reported like an exec failure.
        if (options.folder.empty() || ::chdir(options.folder.c_str()) == 0)
            ::execvpe(argv[0], argv.data(), envp.data());
        const int error = errno;
        // A failed write leaves the parent with end-of-file, which is then taken as a successful
        // start.
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    // Blocks until the child has exec'd or exited; a complete int means the start failed.
    const auto got = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    if (got == sizeof error) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("Cannot start \"" + command[0] + "\" in \"" + options.folder +
                                 "\": " + reason(error));
    }
    return pid;
}

// Everything that comes through `fd` until its other end is closed; closes it.
std::string readToEnd(int fd) {
    // Reads until end-of-file or an error; interrupted reads are retried.
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

int openOutput(const std::string& file) {
    // An empty name sends the output to /dev/null.
    const std::string name = file.empty() ? "/dev/null" : file;
    // Append mode, so children sharing one output file add to it rather than overwriting each
    // other.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Cannot open \"" + name +
                                 "\" for a program's output: " + reason(errno));
    return fd;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ProcessOptions& options) {
    // One descriptor serves as both stdout and stderr; the parent closes its copy once the child
    // has its own through dup2.
    const int output = openOutput(options.outputFile);
    try {
        m_pid = spawn(command, options, output, output);
    } catch (...) {
        ::close(output);
        throw;
    }
    ::close(output);
}

// A child that was never reaped is killed and reaped; one whose status is known is left alone.
ChildProcess::~ChildProcess() {
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// After the first successful reap, the status is cached and waitpid is not called on that pid
// again.
bool ChildProcess::running() {
    if (m_status)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_status = status;
    return !m_status;
}

// Sends the signal only to a child not yet reaped.
void ChildProcess::signal(int number) {
    if (running())
        ::kill(m_pid, number);
}

int ChildProcess::wait() {
    if (!m_status) {
        int status = 0;
        // Retries the wait when a signal interrupts it.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = status;
    }
    return *m_status;
}

// Polls every 10 ms, so the return may come up to about one poll after the limit; for example, a
// 100 ms limit takes roughly ten polls.
std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

CommandResult runCommand(const std::vector<std::string>& command, const ProcessOptions& options) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("Cannot make a pipe: " + reason(errno));
    pid_t pid = -1;
    try {
        // Stdout goes to the pipe and stderr to ours.
        pid = spawn(command, options, pipeEnds[1], STDERR_FILENO);
    } catch (...) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw;
    }
    ::close(pipeEnds[1]);
    CommandResult result;
    // The parent's write end is already closed, so end-of-file arrives once the child and its
    // descendants close theirs.
    result.output = readToEnd(pipeEnds[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// If the pipe cannot be made, status stays -1. A failed fork also leaves -1: closing the write end
// then makes the read return empty at once.
ForkedAnswer answerFromForkedChild(const std::function<std::string()>& work) {
    ForkedAnswer answer;
    int channel[2];
    if (::pipe(channel) != 0)
        return answer;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // An exception must not unwind into the test program's own code in the child.
        bool sent = false;
        try {
            const std::string text = work();
            // Flushes what the child's assertions buffered, because _exit does not flush stdio.
            std::fflush(stdout);
            // Counts as sent only when write reports the full length.
            sent =
                ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        } catch (...) {
        }
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    // Reading before the wait lets a text larger than the pipe buffer flow while the child writes.
    answer.text = readToEnd(channel[0]);
    if (child > 0)
        while (::waitpid(child, &answer.status, 0) < 0 && errno == EINTR) {
        }
    return answer;
}

std::optional<std::string> textFromForkedChild(const std::function<std::string()>& work) {
    ForkedAnswer answer = answerFromForkedChild(work);
    // Any status other than exit code 0, including -1 when no child was made, gives nullopt.
    if (answer.status == -1 || !WIFEXITED(answer.status) || WEXITSTATUS(answer.status) != 0)
        return std::nullopt;
    return std::move(answer.text);
}

// A normal exit gives its code and a signal gives its number and name; any other status is shown
// raw.
std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

} // namespace sonmira::testing
