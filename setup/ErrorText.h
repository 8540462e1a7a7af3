// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::setup {

// The text the error display shows for an error message: a full stop is added when the last
// character sorts after "." (a letter or digit, say), so "file missing" reads "file missing."
// while "…(code 5)" or "done." stay as they are.
inline std::string errorDisplayText(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

} // namespace sonmira::setup
