// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/TrialAnalysis.h"

#include "tools/verify/SoundFinder.h"

#include <algorithm>

namespace sonmira::verify {

namespace {

using Clock = std::chrono::steady_clock;

// A scaled sound leaves only the rounding of its samples behind; anything more is a change.
// At low volumes the rounding, up to one step of the samples, is itself more than this: the
// bound then follows the scaled sound's level (see scaleResidualBound).
constexpr double kLargestScaleResidual = 0.02;
// Enough of a sound's opening to tell it from any other: the first milliseconds of a fade-in
// are a few small values that the fades of other sounds share.
constexpr double kOpeningSeconds = 0.01;
// The longest a first sound may take from its pair's call to its first frame at the monitor,
// a new output stream's opening included.
constexpr double kLongestOnset = 2.0;
// The most an underrun is taken to have lengthened a pair's gap by.
constexpr double kLongestGapStretch = 1.0;
// Longer silence inside a sound is taken for its end: no output stalls that long and plays on.
constexpr double kLongestSilence = 2.0;
// Below this factor the sound is taken for not there at all.
constexpr double kSmallestFactor = 0.001;

std::size_t framesOf(int rate, double seconds) {
    return rate > 0 ? static_cast<std::size_t>(rate * seconds) : 0;
}

// An opening is one frame at least: at rates below 100 Hz a hundredth of a second is none.
std::size_t openingFrames(int rate) {
    return std::max<std::size_t>(framesOf(rate, kOpeningSeconds), 1);
}

// What rounding alone may leave on a sound scaled to `fit`, as a part of its RMS: every sample
// off by up to one step of the output's samples. Bounds the residual and the fitted factor.
double roundingPart(const ScaleFit& fit, double quantum) {
    return fit.scaledRms > 0.0 ? quantum / fit.scaledRms : 0.0;
}

double scaleResidualBound(const ScaleFit& fit, double quantum) {
    return std::max(kLargestScaleResidual, roundingPart(fit, quantum));
}

// What is known of where a sound lies before it is looked for.
struct Expectation {
    std::optional<Clock::time_point> called; // when its pair was asked for
    std::optional<Clock::time_point> onset;  // when the player says it was heard
    std::optional<std::int64_t> after;       // the frame it must begin at, after the first
};

class SoundLocator {
public:
    explicit SoundLocator(const Recording& recording) : m_recording(recording) {}

    // Finds the sound from the end of the one before. `when` bounds the search: a sound begins
    // after its pair was called and within kLongestOnset of it, near where the player says it
    // was heard, and a second sound a pause after the first.
    HeardSound find(const std::string& file, const ExpectedSound& expected,
                    const Expectation& when) {
        HeardSound heard{file, Arrival::Missing, std::nullopt, 0, 1.0, 0};
        if (expected.rate != m_recording.rate) {
            heard.arrival = Arrival::Resampled;
            return heard;
        }
        if (expected.channels != m_recording.signal.channels) {
            heard.arrival = Arrival::Remixed;
            return heard;
        }
        if (!expected.samples) {
            heard.arrival = Arrival::Converted;
            return heard;
        }
        const Signal& sound = *expected.samples;
        if (silentEdges(sound).leading == sound.frames()) {
            heard.arrival = Arrival::Silent;
            return heard;
        }
        const int rate = m_recording.rate;
        std::optional<std::int64_t> predicted = placeOf(when.onset);
        // A moment outside the recording is no guide (a player that does not tell).
        if (predicted && (*predicted < 0 ||
                          *predicted >= static_cast<std::int64_t>(m_recording.signal.frames())))
            predicted.reset();
        std::optional<std::int64_t> around = when.after;
        if (!around && predicted)
            around = *predicted + m_correction.value_or(0);
        const bool close = when.after || (predicted && m_correction);
        std::size_t from = m_from;
        const std::optional<std::int64_t> called = placeOf(when.called);
        if (called)
            from = std::max(from, placeAt(*called));
        // Searched no further than a little past where it should lie, so that a sound that is
        // missing is not found in a later trial that repeats it.
        // A gap the output ran dry in is longer by the silence: up to kLongestGapStretch, less
        // than a trial's answer and break, so that a same-same pair's next trial is never reached.
        std::size_t to = kAnyPlace;
        if (when.after)
            to = placeAt(*when.after +
                         static_cast<std::int64_t>(framesOf(rate, kLongestGapStretch)));
        else if (around)
            to = placeAt(*around + static_cast<std::int64_t>(framesOf(rate, close ? 0.25 : 1.0)));
        else if (called)
            to = placeAt(*called + static_cast<std::int64_t>(framesOf(rate, kLongestOnset)));

        if (const auto place = findExact(m_recording.signal, sound, from, to)) {
            heard.arrival = Arrival::Unchanged;
            heard.place = place;
            heard.frames = sound.frames();
        } else if (const auto opening =
                       findOpening(m_recording.signal, sound, openingFrames(rate), from, to)) {
            heard.place = opening;
            heard.frames = sound.frames();
            heard.arrival = Arrival::Changed;
            if (const auto inserted = findInsertedSilence(m_recording.signal, sound, *opening,
                                                          framesOf(rate, kLongestSilence))) {
                heard.arrival = Arrival::SilenceInserted;
                heard.insertedFrames = inserted->frames;
                heard.frames = inserted->end - *opening;
            }
        } else {
            // A second sound whose gap was lengthened lies anywhere up to `to`.
            locateScaled(sound, when.after ? std::nullopt : around, close, from,
                         std::min(to, from + framesOf(rate, kLongestOnset)), heard);
        }
        if (heard.place) {
            if (predicted)
                m_correction = static_cast<std::int64_t>(*heard.place) - *predicted;
            m_from = *heard.place + heard.frames;
        }
        return heard;
    }

private:
    // The recording frame passing the monitor at `moment`; before the recording, negative.
    std::optional<std::int64_t> placeOf(std::optional<Clock::time_point> moment) const {
        if (!moment || !m_recording.timeOf)
            return std::nullopt;
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*moment - m_recording.timeOf(0));
        return since.count() * m_recording.rate / 1'000'000'000;
    }

    std::size_t placeAt(std::int64_t frame) const {
        return static_cast<std::size_t>(std::max<std::int64_t>(frame, 0));
    }

    // Where no exact opening was found: by correlation near `around` or else from `first` to
    // `last`.
    void locateScaled(const Signal& sound, std::optional<std::int64_t> around, bool close,
                      std::size_t first, std::size_t last, HeardSound& heard) {
        if (around) {
            const auto radius =
                static_cast<std::int64_t>(framesOf(m_recording.rate, close ? 0.02 : 0.3));
            first = std::max(first, placeAt(*around - radius));
            last = std::max(first, placeAt(*around + radius));
        }
        const auto place = locateByCorrelation(m_recording.signal, sound, first, last);
        if (!place)
            return;
        const auto fit = fitScale(m_recording.signal, sound, *place);
        if (!fit || fit->factor < kSmallestFactor)
            return;
        heard.place = place;
        heard.frames = sound.frames();
        heard.factor = fit->factor;
        heard.factorRounding = roundingPart(*fit, m_recording.quantum);
        heard.arrival = fit->residual < scaleResidualBound(*fit, m_recording.quantum)
                            ? Arrival::Scaled
                            : Arrival::Changed;
        // The output ran dry within the opening, so no exact opening was found; the best
        // correlation then lies at or after the sound's true place.
        if (heard.arrival != Arrival::Changed)
            return;
        const std::size_t longest = framesOf(m_recording.rate, kLongestSilence);
        const std::size_t lowest = std::max(first, *place > longest ? *place - longest : 0);
        if (const auto found =
                findInsertedSilenceBefore(m_recording.signal, sound, *place, lowest, longest)) {
            heard.arrival = Arrival::SilenceInserted;
            heard.place = found->place;
            heard.insertedFrames = found->inserted.frames;
            heard.frames = found->inserted.end - found->place;
        }
    }

    const Recording& m_recording;
    std::size_t m_from = 0;
    // Recorded place - the place the player's moment gives, from the last sound found.
    std::optional<std::int64_t> m_correction;
};

std::optional<Clock::time_point> onsetOf(const media::PairTiming& timing,
                                         Clock::time_point moment) {
    if (timing.rate == 0)
        return std::nullopt;
    return moment;
}

} // namespace

const char* describe(Arrival arrival) {
    switch (arrival) {
    case Arrival::Unchanged:
        return "unchanged";
    case Arrival::Scaled:
        return "scaled";
    case Arrival::SilenceInserted:
        return "silence inserted";
    case Arrival::Changed:
        return "changed";
    case Arrival::Missing:
        return "missing";
    case Arrival::Muted:
        return "muted";
    case Arrival::Silent:
        return "silent";
    case Arrival::Resampled:
        return "resampled";
    case Arrival::Remixed:
        return "remixed";
    case Arrival::Converted:
        return "converted";
    }
    return "";
}

std::vector<HeardTrial> analyse(const Recording& recording,
                                const std::map<std::string, ExpectedSound>& sounds,
                                const std::vector<PairRecord>& pairs) {
    SoundLocator locator(recording);
    std::vector<HeardTrial> trials;
    for (const PairRecord& pair : pairs) {
        HeardTrial trial;
        const auto isiFrames =
            (static_cast<std::int64_t>(pair.isiMs) * recording.rate + 500) / 1000;
        trial.first = locator.find(pair.first, sounds.at(pair.first),
                                   {pair.called, onsetOf(pair.timing, pair.timing.firstOnset), {}});
        std::optional<std::int64_t> secondPlace;
        if (trial.first.place)
            secondPlace =
                static_cast<std::int64_t>(*trial.first.place + trial.first.frames) + isiFrames;
        trial.second =
            locator.find(pair.second, sounds.at(pair.second),
                         {pair.called, onsetOf(pair.timing, pair.timing.secondOnset), secondPlace});
        trial.late = pair.timing.late;
        trial.underruns = pair.timing.underruns;
        if (trial.first.place && trial.second.place)
            trial.gapError = static_cast<std::int64_t>(*trial.second.place) - *secondPlace;
        if (trial.first.place && recording.timeOf)
            trial.onsetLatencyMs = std::chrono::duration<double, std::milli>(
                                       recording.timeOf(*trial.first.place) - pair.called)
                                       .count();
        trials.push_back(std::move(trial));
    }
    return trials;
}

} // namespace sonmira::verify
