// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace sonmira::testing {

// What a tool's command gave: its exit status and everything it wrote on each stream.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Calls `command(out, err)`, a tool's command function bound to its arguments, with streams
// that keep what it writes.
template <typename Command> Outcome outcomeOf(Command command) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = command(out, err);
    return {status, out.str(), err.str()};
}

} // namespace sonmira::testing
