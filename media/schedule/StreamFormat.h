// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/MediaError.h"
#include "media/decoder/SoundFile.h"

#include <string>

namespace sonmira::media {

// Sound output failed or is not available; the message is the reason only, without a file.
class OutputError : public MediaError {
public:
    using MediaError::MediaError;
};

// What one output stream carries: the sounds' own rate and channel count, and a sample type
// that holds their samples exactly (see StreamNeeds.h).
struct StreamFormat {
    int rate = 0;
    int channels = 0;
    SampleFormat sampleFormat = SampleFormat::Int16;
    bool operator==(const StreamFormat&) const = default;
};

// "48000 Hz, 1 channel, 16-bit", for messages.
std::string describe(const StreamFormat& format);

} // namespace sonmira::media
