// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/SoundFinder.h"

#include <algorithm>
#include <cmath>

namespace sonmira::verify {

namespace {

// Long enough for noise or music to correlate at one place only, short enough to slide
// over a few hundred milliseconds of recording quickly.
constexpr std::size_t kCorrelatedFrames = 1024;
// A stretch of the rest of the sound that must match after an inserted silence, so that a
// zero sample of the sound itself is not taken for the end of the silence.
constexpr std::size_t kResumeFrames = 64;

// The channel count is the stride between frames in the interleaved samples.
std::size_t width(const Signal& signal) {
    return static_cast<std::size_t>(signal.channels);
}

bool frameSilent(const Signal& signal, std::size_t frame) {
    // The caller must keep `frame` below frames(). This computation does no bounds check of its
    // own.
    const auto begin = signal.samples.begin() + static_cast<std::ptrdiff_t>(frame * width(signal));
    return std::all_of(begin, begin + signal.channels, [](double v) { return v == 0.0; });
}

// Whether `frames` frames of the sound from `soundFrame` lie at `recordingFrame`.
bool matches(const Signal& recording, std::size_t recordingFrame, const Signal& sound,
             std::size_t soundFrame, std::size_t frames) {
    // A stretch that would run past the recording's end fails here before any sample is read.
    if (recordingFrame + frames > recording.frames())
        return false;
    const std::size_t w = width(sound);
    const auto at = recording.samples.begin() + static_cast<std::ptrdiff_t>(recordingFrame * w);
    const auto from = sound.samples.begin() + static_cast<std::ptrdiff_t>(soundFrame * w);
    // The comparison is exact, with no tolerance. For example, 2 channels and 3 frames compare 6
    // doubles.
    return std::equal(from, from + static_cast<std::ptrdiff_t>(frames * w), at);
}

// `frames` of the core from its first, one at least: the first frame is compared on its own
// before the rest, and a stretch of none would match past the recording's end.
std::optional<std::size_t> findStretch(const Signal& recording, const Signal& sound,
                                       std::size_t frames, std::size_t from, std::size_t to) {
    const SilentEdges edges = silentEdges(sound);
    // A silent sound has no core, so there is nothing to place.
    if (edges.leading == sound.frames())
        return std::nullopt;
    frames = std::max<std::size_t>(frames, 1);
    // `at` is where the core's first frame would lie, and the place returned is `at -
    // edges.leading`. For example, with 10 leading frames and `from` 100, the search starts at 110
    // and returns 100 on a match. With `to` left at kAnyPlace, only the recording's end stops the
    // loop.
    for (std::size_t at = from + edges.leading;
         at + frames <= recording.frames() && at - edges.leading <= to; ++at)
        if (recording.samples[at * width(recording)] ==
                sound.samples[edges.leading * width(sound)] &&
            matches(recording, at, sound, edges.leading, frames))
            return at - edges.leading;
    return std::nullopt;
}

} // namespace

SilentEdges silentEdges(const Signal& sound) {
    SilentEdges edges;
    const std::size_t frames = sound.frames();
    while (edges.leading < frames && frameSilent(sound, edges.leading))
        ++edges.leading;
    // Trailing is counted only over what leading left, so the two edges never overlap. For a
    // silent sound trailing stays 0, and for an empty sound the loop never evaluates `frames - 1`.
    while (edges.trailing < frames - edges.leading &&
           frameSilent(sound, frames - 1 - edges.trailing))
        ++edges.trailing;
    return edges;
}

std::optional<std::size_t> findExact(const Signal& recording, const Signal& sound, std::size_t from,
                                     std::size_t to) {
    const SilentEdges edges = silentEdges(sound);
    // The core's length is used. For example, 1000 frames with 10 leading and 20 trailing give
    // 970.
    return findStretch(recording, sound, sound.frames() - edges.leading - edges.trailing, from, to);
}

std::optional<std::size_t> findOpening(const Signal& recording, const Signal& sound,
                                       std::size_t frames, std::size_t from, std::size_t to) {
    const SilentEdges edges = silentEdges(sound);
    // The opening is capped at the core's length, so a short core is compared whole.
    return findStretch(recording, sound,
                       std::min(frames, sound.frames() - edges.leading - edges.trailing), from, to);
}

std::optional<InsertedSilence> findInsertedSilence(const Signal& recording, const Signal& sound,
                                                   std::size_t place, std::size_t longest) {
    InsertedSilence inserted;
    // `at` walks the recording in step with `frame`, running ahead by the silence inserted so far.
    // The whole sound is compared, including its silent edges.
    std::size_t at = place;
    const std::size_t frames = sound.frames();
    for (std::size_t frame = 0; frame < frames;) {
        if (matches(recording, at, sound, frame, 1)) {
            ++frame;
            ++at;
            continue;
        }
        // Here the recording must be silent for a while, then go on with this frame.
        const std::size_t resume = std::min(kResumeFrames, frames - frame);
        std::size_t silence = 0;
        // Counting stops at a frame that is not silent, at one where the sound resumes for
        // `resume` frames, at the recording's end, or at `longest`.
        while (silence < longest && at + silence < recording.frames() &&
               frameSilent(recording, at + silence) &&
               !matches(recording, at + silence, sound, frame, resume))
            ++silence;
        // The walk gives up in three cases. Zero silence means the mismatch was not silence.
        // Reaching `longest` is taken for the sound's end. The last case is silence after which
        // the sound does not go on.
        if (silence == 0 || silence == longest ||
            !matches(recording, at + silence, sound, frame, resume))
            return std::nullopt;
        inserted.frames += silence;
        ++inserted.stretches;
        at += silence;
    }
    // A walk that inserted no silence is an exact match, which findExact reports instead.
    if (inserted.stretches == 0)
        return std::nullopt;
    inserted.end = at;
    return inserted;
}

std::optional<PlacedSilence> findInsertedSilenceBefore(const Signal& recording, const Signal& sound,
                                                       std::size_t place, std::size_t lowest,
                                                       std::size_t longest) {
    const SilentEdges edges = silentEdges(sound);
    if (edges.leading == sound.frames())
        return std::nullopt;
    // `at-- > lowest` tests before decrementing, so a `lowest` of 0 does not wrap. For example,
    // `place` 5 and `lowest` 3 try 5, 4 and 3.
    for (std::size_t at = place + 1; at-- > lowest;)
        if (matches(recording, at + edges.leading, sound, edges.leading, 1))
            if (const auto inserted = findInsertedSilence(recording, sound, at, longest))
                return PlacedSilence{at, *inserted};
    return std::nullopt;
}

std::optional<std::size_t> locateByCorrelation(const Signal& recording, const Signal& sound,
                                               std::size_t first, std::size_t last) {
    const SilentEdges edges = silentEdges(sound);
    if (edges.leading == sound.frames())
        return std::nullopt;
    const std::size_t frames =
        std::min(kCorrelatedFrames, sound.frames() - edges.leading - edges.trailing);
    const std::size_t w = width(sound);
    const double* opening = sound.samples.data() + edges.leading * w;
    const std::size_t count = frames * w;
    std::optional<std::size_t> best;
    double bestScore = 0.0;
    // The break at the recording's end stops the loop before `place` could pass a `last` of
    // kAnyPlace.
    for (std::size_t place = first; place <= last; ++place) {
        const std::size_t start = place + edges.leading;
        if (start + frames > recording.frames())
            break;
        const double* at = recording.samples.data() + start * w;
        double product = 0.0;
        double energy = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            product += at[i] * opening[i];
            energy += at[i] * at[i];
        }
        // Windows of all-zero recording are skipped, which also keeps the division below from
        // being by zero.
        if (energy == 0.0)
            continue;
        // The score divides only by the recording window's norm, so any positive scale scores
        // alike. For example, a window equal to 0.5 times the opening gives product 0.5·E and
        // energy 0.25·E, so the score is sqrt(E), the same as at full scale.
        const double score = product / std::sqrt(energy);
        // Strict `>` keeps the earliest of equal scores. The first non-silent window is taken even
        // when its score is negative.
        if (!best || score > bestScore) {
            best = place;
            bestScore = score;
        }
    }
    return best;
}

std::optional<ScaleFit> fitScale(const Signal& recording, const Signal& sound, std::size_t place) {
    // The whole sound, silent edges included, must fit at `place`.
    if (place + sound.frames() > recording.frames())
        return std::nullopt;
    const std::size_t w = width(sound);
    const double* at = recording.samples.data() + place * w;
    double product = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        product += at[i] * sound.samples[i];
        energy += sound.samples[i] * sound.samples[i];
    }
    if (energy == 0.0)
        return std::nullopt;
    ScaleFit fit;
    // This is the least-squares factor, ⟨recording, sound⟩ / ⟨sound, sound⟩. For example, a
    // recording equal to exactly half the sound gives 0.5.
    fit.factor = product / energy;
    double left = 0.0;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        const double difference = at[i] - fit.factor * sound.samples[i];
        left += difference * difference;
    }
    // `fitted` is the energy of factor·sound. The sample count cancels in the RMS ratio, so sums
    // are used directly.
    const double fitted = fit.factor * fit.factor * energy;
    // A factor of 0 leaves nothing fitted, and the residual is then reported as 1.
    fit.residual = fitted > 0.0 ? std::sqrt(left / fitted) : 1.0;
    // The RMS is taken over every sample of every channel.
    fit.scaledRms = std::sqrt(fitted / static_cast<double>(sound.samples.size()));
    return fit;
}

} // namespace sonmira::verify
