// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/SoundSearch.h"

#include <algorithm>
#include <functional>

namespace sonmira::testaudio {

// Exact searches for 16-bit sample sequences with std::search and a Boyer-Moore-Horspool searcher.
// findExact is findStart with the whole sound as the prefix.
std::optional<std::size_t> findExact(const std::vector<std::int16_t>& recording,
                                     const std::vector<std::int16_t>& sound, std::size_t from) {
    return findStart(recording, sound, sound.size(), from);
}

std::optional<std::size_t> findStart(const std::vector<std::int16_t>& recording,
                                     const std::vector<std::int16_t>& sound, std::size_t prefix,
                                     std::size_t from) {
    // An empty prefix or a `from` past the end gives nothing; `from` equal to the size gives an
    // empty range and so nothing.
    prefix = std::min(prefix, sound.size());
    if (prefix == 0 || from > recording.size())
        return std::nullopt;
    const auto begin = recording.begin() + static_cast<std::ptrdiff_t>(from);
    const auto found =
        std::search(begin, recording.end(),
                    std::boyer_moore_horspool_searcher(
                        sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(prefix)));
    if (found == recording.end())
        return std::nullopt;
    // Counted from the recording's start, not from `from`.
    return static_cast<std::size_t>(found - recording.begin());
}

} // namespace sonmira::testaudio
