// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sonmira::media {

// Timed waits between sounds.
class Pause {
public:
    virtual ~Pause() = default;

    // Returns after at least `ms` milliseconds of the monotonic clock. Blocks the calling
    // thread and handles no window input; 0 returns at once. Never throws.
    virtual void Delay(std::uint32_t ms) = 0;
};

// The pause for a signed `Isi` from a parameter file: a negative value would otherwise
// become a wait of more than 24 days, so it pauses 0 ms.
constexpr std::uint32_t pauseForIsi(std::int32_t isi) {
    return isi < 0 ? 0u : static_cast<std::uint32_t>(isi);
}

} // namespace sonmira::media
