// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace sonmira::media {

// What an output stream must be to play a sound with its samples unchanged. The player and
// sonmira-check both judge by it whether two sounds can share one stream.
struct StreamNeeds {
    int rate = 0;
    int channels = 0;
    bool floating = false;    // float samples: only a float stream holds them
    bool fullInteger = false; // 32 significant integer bits: only an integer stream holds them
};

StreamNeeds streamNeeds(const SoundFile& sound);

// The sample type of a stream that carries every one of `sounds` unchanged: 32-bit integer
// while all are integer (a 16-bit value in the top half of 32 bits is the same value, and
// the sound server or the driver takes it back out exactly); 32-bit float once one is float,
// which holds every 16- and 24-bit value exactly. Nothing when a float sound meets one of
// 32 significant integer bits. Rates and channel counts are not compared.
std::optional<SampleFormat> carrierFor(std::initializer_list<StreamNeeds> sounds);

// Whether a stream of sample type `format` carries `sound` unchanged.
bool carries(SampleFormat format, const StreamNeeds& sound);

// Why `a` and `b` cannot play on one stream, as a phrase ("rates of 48000 Hz and 44100 Hz");
// nothing when they can.
std::optional<std::string> whyApart(const StreamNeeds& a, const StreamNeeds& b);

} // namespace sonmira::media
