// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/FileError.h"

#include <string>
#include <utility>

namespace sonmira::run {

// A feedback picture that cannot be read: Cannot show the feedback picture "NAME": REASON
class PictureError : public errors::FileError {
public:
    PictureError(std::string file, std::string reason)
        : FileError("Cannot show the feedback picture", std::move(file), std::move(reason)) {}
};

} // namespace sonmira::run
