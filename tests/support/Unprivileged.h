// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Permissions do not bind root: a test of what a file's mode refuses runs its work as the
// user nobody when the tests run as root, and as the user it is otherwise.
namespace sonmira::testing {

// The user and group id of nobody.
inline constexpr uid_t kNobody = 65534;

// The exit status of a child that was to become nobody and was not let.
inline constexpr int kCannotBecomeNobody = 125;

// When this process is root, makes it the user and group nobody with no other groups and
// says whether the system let it; as any other user it changes nothing and returns true.
// Async-signal-safe: for a child between fork and exec.
bool becomeNobodyIfRoot();

struct ChildOutput {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output; // what it wrote to stdout
};

// Runs `command` (program path first) as nobody when this process is root, and as this user
// otherwise. nullopt when root may not become nobody (a container without that user).
std::optional<ChildOutput> runUnprivileged(const std::vector<std::string>& command);

// The text `work` returns, computed in a child made by fork that first became nobody when
// this process is root. nullopt when root may not become nobody; "the child died" when the
// child ended without an answer. Blocks until the child has ended.
std::optional<std::string> textFromUnprivilegedChild(const std::function<std::string()>& work);

} // namespace sonmira::testing
