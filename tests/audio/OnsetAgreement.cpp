// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/OnsetAgreement.h"

#include "tests/audio/SoundSearch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sonmira::testaudio {

std::optional<FoundPair> findPair(const Samples& recording, const Samples& first,
                                  const Samples& second, std::size_t from) {
    const auto firstAt = findExact(recording, first, from);
    if (!firstAt)
        return std::nullopt;
    const std::size_t firstEnd = *firstAt + first.size();
    const auto secondAt = findExact(recording, second, firstEnd);
    if (!secondAt)
        return std::nullopt;
    return FoundPair{*firstAt, *secondAt, static_cast<std::int64_t>(*secondAt - firstEnd)};
}

namespace {

const Samples& soundOf(const std::map<std::string, Samples>& sounds, const std::string& name) {
    const auto found = sounds.find(name);
    if (found == sounds.end())
        throw std::invalid_argument("no samples for the sound \"" + name + "\"");
    return found->second;
}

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
    Agreement agreement;
    std::vector<Matched> matched;
    std::size_t from = 0;
    for (const LoggedTrial& trial : trials) {
        ++agreement.trials;
        const Samples& first = soundOf(sounds, trial.firstSound);
        const Samples& second = soundOf(sounds, trial.secondSound);
        const auto found = findPair(recording, first, second, from);
        if (!found)
            continue;
        ++agreement.found;
        from = found->second + second.size();
        matched.push_back({&trial, *found, msOf(found->first), msOf(found->second),
                           msOf(found->second + second.size())});
    }
    if (matched.empty())
        return agreement;

    double sum = 0;
    for (const Matched& m : matched)
        sum += (m.trial->firstOnsetMs - m.firstRecordedMs) +
               (m.trial->secondOnsetMs - m.secondRecordedMs);
    agreement.offsetMs = sum / static_cast<double>(2 * matched.size());
    for (const Matched& m : matched) {
        const LoggedTrial& trial = *m.trial;
        for (const double error :
             {trial.firstOnsetMs - m.firstRecordedMs, trial.secondOnsetMs - m.secondRecordedMs,
              trial.secondEndMs - m.secondEndRecordedMs})
            agreement.largestOnsetErrorMs =
                std::max(agreement.largestOnsetErrorMs, std::fabs(error - agreement.offsetMs));
        agreement.gapsExact += trial.gapFrames == m.found.gap;
        const double recordedSpanMs =
            static_cast<double>(m.found.second - m.found.first) * 1000.0 / rate;
        agreement.largestSpanErrorMs =
            std::max(agreement.largestSpanErrorMs,
                     std::fabs(trial.secondOnsetMs - trial.firstOnsetMs - recordedSpanMs));
        const double loggedRt = trial.clickMs - trial.secondOnsetMs;
        const double recordedRt = trial.clickMs - (m.secondRecordedMs + agreement.offsetMs);
        agreement.largestRtErrorMs =
            std::max(agreement.largestRtErrorMs, std::fabs(loggedRt - recordedRt));
    }
    return agreement;
}

} // namespace sonmira::testaudio
