// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <vector>

namespace sonmira::testing {

struct ProcessOptions {
    std::string folder; // working directory of the child; empty: ours
    // Variables set for the child (a value) or removed from its environment (nullopt).
    std::map<std::string, std::optional<std::string>> environment;
    std::string outputFile;    // receives the child's stdout and stderr; empty: /dev/null
    int passedDescriptor = -1; // one of our descriptors the child keeps open, or -1
    // When this process is root, the child becomes the user and group nobody before it starts
    // the program, so that file permissions apply to it; it exits with kCannotBecomeNobody
    // (Unprivileged.h) when the system does not let it.
    bool asNobody = false;
};

// A program started with fork and exec, killed (SIGKILL) and reaped when the object goes
// unless it has been waited for. Not thread-safe. Throws std::runtime_error when it cannot
// be started.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& command,
                          const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    void signal(int number);
    // Blocks until the child has ended; returns its wait status.
    int wait();
    // The wait status, or nullopt when the child still runs after `limit`.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct CommandResult {
    int status = 0;     // the wait status
    std::string output; // what it wrote on stdout
};

// Runs a command to its end and collects its standard output; its stderr is ours.
CommandResult runCommand(const std::vector<std::string>& command,
                         const ProcessOptions& options = {});

struct ForkedAnswer {
    int status = -1;  // the child's wait status; -1 when no child could be made
    std::string text; // what `work` returned, as far as it came through
};

// The text `work` returns, computed in a child made by fork alone: its peak memory and its
// resource limits are then its own, whatever this process did or does. The child exits 0
// once it has sent the text, 1 when it could not or `work` threw; `work` may end it sooner
// with _exit. Blocks until the child has ended; what the child's test assertions print
// reaches our stdout.
ForkedAnswer answerFromForkedChild(const std::function<std::string()>& work);

// The same text, or nullopt when the child did not exit 0.
std::optional<std::string> textFromForkedChild(const std::function<std::string()>& work);

// The same for an answer of plain bytes, such as a struct of figures.
template <typename Result>
std::optional<Result> runInForkedChild(const std::function<Result()>& work) {
    static_assert(std::is_trivially_copyable_v<Result>, "the answer crosses a pipe as bytes");
    const std::optional<std::string> bytes = textFromForkedChild([&work] {
        const Result result = work();
        return std::string(reinterpret_cast<const char*>(&result), sizeof result);
    });
    if (!bytes || bytes->size() != sizeof(Result))
        return std::nullopt;
    Result result;
    std::memcpy(&result, bytes->data(), sizeof result);
    return result;
}

// Text for a wait status: "exit status 1", "killed by signal 9".
std::string describeStatus(int status);

} // namespace sonmira::testing
