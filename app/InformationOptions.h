// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>

// The only arguments the program answers: --help prints a short usage that points to the
// manual page, --version the program's name and version, both on `out`, and the returned
// status (0) ends the program. Nothing when neither is given: every other argument is left
// to the application object, which ignores what it does not know. Called before the
// application object exists, so that both work without a display.
std::optional<int> answerInformationOptions(int argc, const char* const* argv, std::ostream& out);
