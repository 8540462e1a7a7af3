// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/OnsetAgreement.h"

#include "tests/audio/SoundSearch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sonmira::testaudio {

// Finds logged trials' sound pairs in a monitor recording and measures how well the logged moments
// agree with where the sounds were heard. findPair locates two sounds exactly, the second starting
// no earlier than the first ends. compareWithRecording walks the trials in order with a search
// cursor that only moves forward past each found pair, so one playback is never credited to two
// trials. Each trial's search also starts at its logged onset minus 300 ms, converted to samples
// of the recording. Trials the log flags are counted but left out; the kept ones give a median
// offset, and every error is measured after removing it.
std::optional<FoundPair> findPair(const Samples& recording, const Samples& first,
                                  const Samples& second, std::size_t from) {
    const auto firstAt = findExact(recording, first, from);
    if (!firstAt)
        return std::nullopt;
    // The second sound is searched from here, so it cannot overlap the first; the gap is therefore
    // never negative, e.g. first at 1000 with 480 samples gives 1480, and second at 1960 gives a
    // gap of 480.
    const std::size_t firstEnd = *firstAt + first.size();
    const auto secondAt = findExact(recording, second, firstEnd);
    if (!secondAt)
        return std::nullopt;
    return FoundPair{*firstAt, *secondAt, static_cast<std::int64_t>(*secondAt - firstEnd)};
}

namespace {

// Farther than any output latency, nearer than the next trial.
constexpr double kSearchWindowMs = 300;

// Throws std::invalid_argument when a trial names a sound missing from the map, rather than
// skipping that trial.
const Samples& soundOf(const std::map<std::string, Samples>& sounds, const std::string& name) {
    const auto found = sounds.find(name);
    if (found == sounds.end())
        throw std::invalid_argument("no samples for the sound \"" + name + "\"");
    return found->second;
}

// A kept trial with its recorded moments in the same milliseconds as the log; `trial` points into
// the caller's vector, which outlives this function's use of it.
struct Matched {
    const LoggedTrial* trial;
    FoundPair found;
    double firstRecordedMs;
    double secondRecordedMs;
    double secondEndRecordedMs;
};

} // namespace

Agreement compareWithRecording(const std::vector<LoggedTrial>& trials,
                               const std::map<std::string, Samples>& sounds,
                               const Samples& recording, const MonitorRecorder& recorder,
                               std::chrono::steady_clock::time_point origin, int rate) {
    const auto msOf = [&](std::size_t sample) {
        return std::chrono::duration<double, std::milli>(recorder.timeOf(sample) - origin).count();
    };
    // A sound played twice in a batch must be found where its trial played it: a trial whose
    // sound the server broke (it ran dry inside it) would else be matched with a later one.
    const double recordingStartMs = msOf(0);
    const auto nearLogged = [&](std::size_t sample, double loggedMs) {
        return std::fabs(msOf(sample) - loggedMs) <= kSearchWindowMs;
    };
    Agreement agreement;
    std::vector<Matched> matched;
    std::size_t from = 0;
    for (const LoggedTrial& trial : trials) {
        ++agreement.trials;
        const Samples& first = soundOf(sounds, trial.firstSound);
        const Samples& second = soundOf(sounds, trial.secondSound);
        // Logged onset minus the window, made relative to the recording's first sample: a logged
        // 5000 ms with the recording starting at 1000 ms gives 3700 ms, sample 177600 at 48000 Hz;
        // negatives clamp to 0 before the unsigned cast.
        const double windowStartMs = trial.firstOnsetMs - kSearchWindowMs - recordingStartMs;
        const auto windowStart =
            static_cast<std::size_t>(std::max(0.0, windowStartMs * rate / 1000.0));
        // Never earlier than the end of the previous trial's pair, so a sound repeated in the
        // batch is found at its later playing.
        const auto found = findPair(recording, first, second, std::max(from, windowStart));
        // A pair found outside the window is skipped without moving the cursor, leaving that
        // stretch for the next trial.
        if (!found || !nearLogged(found->first, trial.firstOnsetMs) ||
            !nearLogged(found->second, trial.secondOnsetMs))
            continue;
        ++agreement.found;
        // Moved for flagged trials too, so their sounds are not taken for a later trial's.
        from = found->second + second.size();
        if (trial.late || trial.underruns > 0) {
            ++agreement.flagged;
            continue;
        }
        matched.push_back({&trial, *found, msOf(found->first), msOf(found->second),
                           msOf(found->second + second.size())});
    }
    if (matched.empty())
        return agreement;

    // The median: a trial the server broke without telling (silence it inserted in the gap)
    // must not move the constant the others are measured against.
    std::vector<double> differences;
    // Two differences per trial, one per onset; the second's end does not enter the median.
    for (const Matched& m : matched) {
        differences.push_back(m.trial->firstOnsetMs - m.firstRecordedMs);
        differences.push_back(m.trial->secondOnsetMs - m.secondRecordedMs);
    }
    // The count is always even, and this picks the upper of the two middle values, not their mean:
    // {3, 4, 5, 10} gives 5.
    const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    agreement.offsetMs = *middle;
    for (const Matched& m : matched) {
        const LoggedTrial& trial = *m.trial;
        double largest = 0;
        for (const double error :
             {trial.firstOnsetMs - m.firstRecordedMs, trial.secondOnsetMs - m.secondRecordedMs,
              trial.secondEndMs - m.secondEndRecordedMs})
            largest = std::max(largest, std::fabs(error - agreement.offsetMs));
        agreement.largestOnsetErrorMs = std::max(agreement.largestOnsetErrorMs, largest);
        // The bool adds 1 or 0.
        agreement.onsetsWithin1Ms += largest <= 1.0;
        agreement.gapsExact += trial.gapFrames == m.found.gap;
        // Taken from sample counts alone, independent of timeOf: 24000 samples apart at 48000 Hz
        // gives 500 ms.
        const double recordedSpanMs =
            static_cast<double>(m.found.second - m.found.first) * 1000.0 / rate;
        agreement.largestSpanErrorMs =
            std::max(agreement.largestSpanErrorMs,
                     std::fabs(trial.secondOnsetMs - trial.firstOnsetMs - recordedSpanMs));
        const double loggedRt = trial.clickMs - trial.secondOnsetMs;
        // The recorded onset is shifted by the offset into the log's time base before the click is
        // measured against it.
        const double recordedRt = trial.clickMs - (m.secondRecordedMs + agreement.offsetMs);
        const double rtError = std::fabs(loggedRt - recordedRt);
        agreement.largestRtErrorMs = std::max(agreement.largestRtErrorMs, rtError);
        agreement.rtsWithin2Ms += rtError <= 2.0;
    }
    return agreement;
}

} // namespace sonmira::testaudio
