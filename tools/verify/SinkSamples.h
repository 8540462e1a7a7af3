// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/server/MonitorCapture.h"
#include "tools/verify/Signal.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sonmira::verify {

// The recorded bytes of a monitor in `format`, as samples.
Signal decodeCapture(const std::vector<std::uint8_t>& bytes, media::server::CaptureFormat format,
                     int channels);

// The file's samples as an output in `format` receives them from the server. The conversions
// the server makes exactly, and the only ones compared: none (16-bit files on s16le, 32-bit
// integer on s32le, float on float32le), 16-bit files on s32le (shifted into the high bits)
// and on float32le (divided by 32768). Nothing for any other pair, which the server changes
// by rounding or dithering.
std::optional<Signal> asSinkSamples(const media::SoundFile& sound,
                                    media::server::CaptureFormat format);

} // namespace sonmira::verify
