// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/FileError.h"

#include <string>

namespace sonmira::setup {

// The instructions file cannot be read: Cannot read the instructions file "NAME": REASON
class InstructionsError : public errors::FileError {
public:
    InstructionsError(std::string file, std::string reason)
        : FileError("Cannot read the instructions file", std::move(file), std::move(reason)) {}
};

// The text of the instructions file `name` (relative to the working directory) in the
// encodings the parameter file may have, a UTF-8 byte-order mark dropped and every line end
// made LF. Only a regular file is read. Throws InstructionsError.
std::string readInstructions(const std::string& name);

} // namespace sonmira::setup
