// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/verify/Signal.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace sonmira::verify {

inline constexpr std::size_t kAnyPlace = std::numeric_limits<std::size_t>::max();

// Finding a sound's samples in a recording of the output. A place is the recording frame
// where the sound's first frame lies. Sounds that begin or end with exact silence are matched
// by their non-silent core and placed by its offset, since the silence around them cannot be
// told from theirs. Recording and sound must have the same channel count.

// Frames of exact silence (every channel 0) at the start and the end; a silent sound is all
// leading.
struct SilentEdges {
    std::size_t leading = 0;
    std::size_t trailing = 0;
};
SilentEdges silentEdges(const Signal& sound);

// The first place from `from` to `to` where the sound's core lies sample for sample; nothing
// for no such place or a silent sound.
std::optional<std::size_t> findExact(const Signal& recording, const Signal& sound, std::size_t from,
                                     std::size_t to = kAnyPlace);

// The same for only the first `frames` frames of the core: where a sound begins that did not
// arrive whole.
std::optional<std::size_t> findOpening(const Signal& recording, const Signal& sound,
                                       std::size_t frames, std::size_t from,
                                       std::size_t to = kAnyPlace);

// The sound at `place` with stretches of silence inserted inside it (the output ran out of
// samples), and nothing else changed.
struct InsertedSilence {
    std::size_t frames = 0;    // silent frames inserted, in all
    std::size_t stretches = 0; // how many times
    std::size_t end = 0;       // the recording frame after the sound's last
};
// Nothing when the sound at `place` differs otherwise, or is exact (no silence inserted).
// Stretches longer than `longest` frames are taken for the sound's end.
std::optional<InsertedSilence> findInsertedSilence(const Signal& recording, const Signal& sound,
                                                   std::size_t place, std::size_t longest);

// The last place from `place` down to `lowest` where the sound lies with silence inserted;
// only places where the first frame of its core lies exactly are tried, so that the walk
// stays linear over a long silence.
struct PlacedSilence {
    std::size_t place = 0;
    InsertedSilence inserted;
};
std::optional<PlacedSilence> findInsertedSilenceBefore(const Signal& recording, const Signal& sound,
                                                       std::size_t place, std::size_t lowest,
                                                       std::size_t longest);

// The place from `first` to `last` where the sound's opening (up to 1024 frames of its core)
// correlates best with the recording, whatever its scale; nothing for a silent sound or a
// range beyond the recording.
std::optional<std::size_t> locateByCorrelation(const Signal& recording, const Signal& sound,
                                               std::size_t first, std::size_t last);

// The least-squares factor taking the sound to the recording at `place`, and what is left:
// the RMS of (recorded - factor * sound) over the RMS of factor * sound.
struct ScaleFit {
    double factor = 0.0;
    double residual = 0.0;
    double scaledRms = 0.0; // the RMS of factor * sound
};
// Nothing when the sound does not fit within the recording at `place` or is silent.
std::optional<ScaleFit> fitScale(const Signal& recording, const Signal& sound, std::size_t place);

} // namespace sonmira::verify
