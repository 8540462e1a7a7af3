// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sonmira::testaudio {

// Where `sound` lies in `recording`, sample for sample, at or after `from`; nullopt when no
// stretch of the recording matches it exactly.
std::optional<std::size_t> findExact(const std::vector<std::int16_t>& recording,
                                     const std::vector<std::int16_t>& sound, std::size_t from = 0);

// Where the first `prefix` samples of `sound` lie, for sounds that did not arrive whole.
std::optional<std::size_t> findStart(const std::vector<std::int16_t>& recording,
                                     const std::vector<std::int16_t>& sound, std::size_t prefix,
                                     std::size_t from = 0);

} // namespace sonmira::testaudio
