// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sonmira::badinput {

// The test sounds' format: the private sound server's sink, so that playing changes nothing.
inline constexpr int kRate = 48000;

// Sound files that are broken, are no sound files at all, or only have awkward names; each
// row says what playing it must give.
struct SoundCase {
    std::string name;
    // Puts what the row is about into `folder` and returns the name to play.
    std::function<std::string(const testing::TempFolder& folder)> make;
    // The reason the error gives after `Cannot play "NAME": `; empty for a file that plays.
    std::string reason;
    // What a file that plays must sound like, sample for sample (mono, kRate).
    std::vector<std::int16_t> plays;
    // Refused only to an unprivileged user; root reads any file.
    bool unprivileged = false;
    // A sound file that decodes but that the output device cannot take: `reason` is only the
    // start of the error, the rest is the device's.
    bool refusedByOutput = false;

    friend void PrintTo(const SoundCase& row, std::ostream* out) { *out << row.name; }
};

std::vector<SoundCase> soundCases();

// The row's error message for `path`.
std::string expectedMessage(const SoundCase& row, const std::string& path);

// A sound that plays: 0.1 s of noise from `seed`, never exactly zero.
std::vector<std::int16_t> goodSound(std::uint32_t seed);
void writeGoodSound(const std::string& path, const std::vector<std::int16_t>& samples);

} // namespace sonmira::badinput
