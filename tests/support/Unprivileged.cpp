// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Unprivileged.h"

#include "tests/support/ChildProcess.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonmira::testing {

bool becomeNobodyIfRoot() {
    // The groups are dropped and the group id set before the user id, since once the user is
    // nobody the process may no longer change them. The && stops at the first refusal.
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

std::optional<ChildOutput> runUnprivileged(const std::vector<std::string>& command) {
    ProcessOptions options;
    options.asNobody = true;
    const CommandResult result = runCommand(command, options);
    // A child killed by a signal gets -1, which never equals kCannotBecomeNobody.
    const int exitCode = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    // Only a root parent can mean "not let become nobody" by 125; for any other user, a command's
    // own 125 is returned as its exit code.
    if (::geteuid() == 0 && exitCode == kCannotBecomeNobody)
        return std::nullopt;
    return ChildOutput{exitCode, result.output};
}

std::optional<std::string> textFromUnprivilegedChild(const std::function<std::string()>& work) {
    const ForkedAnswer answer = answerFromForkedChild([&work] {
        if (!becomeNobodyIfRoot())
            ::_exit(kCannotBecomeNobody);
        return work();
    });
    // A status of -1, a child that did not exit normally, or any other exit code all give "the
    // child died".
    if (answer.status != -1 && WIFEXITED(answer.status)) {
        if (WEXITSTATUS(answer.status) == 0)
            return answer.text;
        if (WEXITSTATUS(answer.status) == kCannotBecomeNobody && ::geteuid() == 0)
            return std::nullopt;
    }
    return std::string("the child died");
}

} // namespace sonmira::testing
