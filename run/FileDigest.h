// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace sonmira::run {

// A file whose bytes could not be read for its digest; the message is the system's reason.
class DigestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SHA-256 of the file's bytes as they are now, in 64 lower-case hex digits. Reads the
// whole file; throws DigestError.
std::string sha256OfFile(const std::string& path);

} // namespace sonmira::run
