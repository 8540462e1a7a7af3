// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/FileError.h"

#include <string>
#include <utility>

namespace sonmira::errors {

// A sound file that could not be read or decoded, or output that failed while it played:
// `Cannot play "NAME" (PATH): REASON`. The decoder's error and every player's.
class PlayError : public FileError {
public:
    PlayError(std::string file, std::string reason)
        : FileError("Cannot play", std::move(file), std::move(reason)) {}
};

} // namespace sonmira::errors
