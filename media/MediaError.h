// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace sonmira::media {

// The base of media's own errors: the sound output, the sound server or the recording of its
// monitor failed, or the output is not as the experiment needs it. The message is the whole
// text the researcher reads; each kind says in its own header what it holds. A sound file that
// cannot be played is an errors::PlayError, as it names a file.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace sonmira::media
