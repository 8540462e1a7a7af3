// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/schedule/StreamFormat.h"

namespace sonmira::media {

std::string describe(const StreamFormat& format) {
    // Any sample format but Int16 and Int32 is named "float".
    const char* type = format.sampleFormat == SampleFormat::Int16   ? "16-bit"
                       : format.sampleFormat == SampleFormat::Int32 ? "32-bit"
                                                                    : "float";
    // Only exactly one channel is singular: 44100 Hz, 2 channels and Int32 give "44100 Hz, 2
    // channels, 32-bit".
    return std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel, " : " channels, ") + type;
}

} // namespace sonmira::media
