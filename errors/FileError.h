// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors/QuotedFileName.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace sonmira::errors {

// A failure that concerns one file. The message is `DOING "NAME" (PATH): REASON`, the name as
// quotedFileName() gives it; file() and reason() keep the parts, for whoever names the file
// in a place of its own.
class FileError : public std::runtime_error {
public:
    const std::string& file() const noexcept { return m_file; }
    const std::string& reason() const noexcept { return m_reason; }

protected:
    FileError(const std::string& doing, std::string file, std::string reason)
        : std::runtime_error(doing + " " + quotedFileName(file) + ": " + reason),
          m_file(std::move(file)), m_reason(std::move(reason)) {}

private:
    std::string m_file;
    std::string m_reason;
};

} // namespace sonmira::errors
