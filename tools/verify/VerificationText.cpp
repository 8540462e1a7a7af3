// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VerificationText.h"

#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sonmira::verify {

namespace {

// Factors this close to each other are one volume: the rounding of scaled samples moves the
// fitted factor by far less, except at low volumes, where the sounds' own bound is taken.
constexpr double kSameFactor = 0.001;

// Visits each trial's first sound and then its second, passing the trial's index in `trials`.
template <typename Visit> void forEachSound(const std::vector<HeardTrial>& trials, Visit visit) {
    for (std::size_t i = 0; i < trials.size(); ++i) {
        visit(i, trials[i].first);
        visit(i, trials[i].second);
    }
}

// Only positive counts get a "+"; negative counts carry their sign from to_string. For example, 1
// gives "+1 frame", -3 gives "-3 frames" and 0 gives "0 frames".
std::string signedFrames(std::int64_t frames) {
    const std::string sign = frames > 0 ? "+" : "";
    return sign + std::to_string(frames) + (std::abs(frames) == 1 ? " frame" : " frames");
}

std::string trialList(const std::set<std::size_t>& trials) {
    // The singular or plural is chosen from the full count, before any truncation.
    std::string text = trials.size() == 1 ? "trial " : "trials ";
    std::size_t shown = 0;
    for (const std::size_t trial : trials) {
        // The set iterates in ascending order, so at most the ten lowest indexes are shown. For
        // example, {1, 4} gives "trials 1, 4", and twelve trials give ten numbers followed by ",
        // ...".
        if (shown == 10) {
            text += ", ...";
            break;
        }
        text += (shown++ == 0 ? "" : ", ") + std::to_string(trial);
    }
    return text;
}

// Adds the factor to four decimals for a Scaled sound, and the inserted frame count for a
// SilenceInserted one.
std::string soundState(const HeardSound& sound) {
    std::string text = sound.file + " " + describe(sound.arrival);
    if (sound.arrival == Arrival::Scaled)
        text += " by " + text::fixed(sound.factor, 4);
    if (sound.arrival == Arrival::SilenceInserted)
        text += " (" + std::to_string(sound.insertedFrames) + " frames)";
    return text;
}

} // namespace

bool verified(const std::vector<HeardTrial>& trials) {
    return std::all_of(trials.begin(), trials.end(), [](const HeardTrial& trial) {
        // Comparing the optional with 0 is false when the gap was not measured, so such a trial
        // fails. An empty list of trials counts as verified.
        return trial.first.arrival == Arrival::Unchanged &&
               trial.second.arrival == Arrival::Unchanged && trial.gapError == 0;
    });
}

std::string summaryLine(const std::vector<HeardTrial>& trials, const OutputDescription& output) {
    std::size_t unchanged = 0;
    forEachSound(trials, [&](std::size_t, const HeardSound& sound) {
        unchanged += sound.arrival == Arrival::Unchanged ? 1 : 0;
    });
    // An unmeasured gap is not counted as exact.
    const auto exact = std::count_if(trials.begin(), trials.end(),
                                     [](const HeardTrial& trial) { return trial.gapError == 0; });
    // The first pair's call also opens the output, which is no part of any later onset.
    std::vector<double> latencies;
    // Starts at index 1 when there is more than one trial; a single trial's own latency is used.
    for (std::size_t i = trials.size() > 1 ? 1 : 0; i < trials.size(); ++i)
        if (trials[i].onsetLatencyMs)
            latencies.push_back(*trials[i].onsetLatencyMs);

    std::string line = std::to_string(trials.size() * 2) + " sounds, " + std::to_string(unchanged) +
                       " unchanged; " + std::to_string(trials.size()) + " gaps, " +
                       std::to_string(exact) + " exact to the frame; ";
    if (latencies.empty()) {
        line += "onset latency not measured";
    } else {
        double sum = 0.0;
        for (const double latency : latencies)
            sum += latency;
        const double mean = sum / static_cast<double>(latencies.size());
        double squares = 0.0;
        for (const double latency : latencies)
            squares += (latency - mean) * (latency - mean);
        // This is the sample SD, dividing by n - 1; one latency gives 0. For example, 115.20 and
        // 115.22 ms give a mean of 115.21 and an SD of about 0.0141, shown as "0.01".
        const double sd = latencies.size() > 1
                              ? std::sqrt(squares / static_cast<double>(latencies.size() - 1))
                              : 0.0;
        line += "onset latency " + text::fixed(mean, 1) + " ms, SD " + text::fixed(sd, 2) + " ms";
    }
    line += "; output: " + output.name + ", " + std::to_string(output.rate) + " Hz, " +
            output.sampleFormat + ", volume " + output.volume;
    return line;
}

std::vector<std::string> causes(const std::vector<HeardTrial>& trials,
                                const std::map<std::string, ExpectedSound>& sounds,
                                const OutputDescription& output) {
    std::map<Arrival, std::set<std::size_t>> byArrival;
    std::vector<double> factors;
    // The tolerance starts at kSameFactor and rises to the largest rounding bound any scaled sound
    // reports.
    double rounding = kSameFactor;
    std::set<int> rates;
    std::set<int> channels;
    std::set<std::string> converted;
    std::set<std::string> silent;
    forEachSound(trials, [&](std::size_t trial, const HeardSound& sound) {
        byArrival[sound.arrival].insert(trial);
        if (sound.arrival == Arrival::Scaled) {
            factors.push_back(sound.factor);
            rounding = std::max(rounding, sound.factorRounding);
        }
        // `at` throws for a file missing from `sounds`, so every heard file must have an entry.
        const ExpectedSound& expected = sounds.at(sound.file);
        if (sound.arrival == Arrival::Resampled)
            rates.insert(expected.rate);
        if (sound.arrival == Arrival::Remixed)
            channels.insert(expected.channels);
        if (sound.arrival == Arrival::Converted)
            converted.insert(sound.file);
        if (sound.arrival == Arrival::Silent)
            silent.insert(sound.file);
    });

    std::vector<std::string> lines;
    if (!rates.empty()) {
        std::string line =
            "resampled: the output runs at " + std::to_string(output.rate) + " Hz, the sounds at";
        for (const int rate : rates)
            line += " " + std::to_string(rate) + " Hz";
        lines.push_back(line + "; the server converts every sample");
    }
    if (!channels.empty()) {
        std::string line = "remixed: the output has " + std::to_string(output.channels) +
                           (output.channels == 1 ? " channel" : " channels") + ", the sounds";
        for (const int count : channels)
            line += " " + std::to_string(count);
        lines.push_back(line);
    }
    if (!converted.empty())
        lines.push_back("converted: the output's " + output.sampleFormat +
                        " cannot carry the samples of " + *converted.begin() +
                        (converted.size() > 1 ? " and others" : "") + " unchanged");
    if (!factors.empty()) {
        const auto [low, high] = std::minmax_element(factors.begin(), factors.end());
        const std::size_t all = trials.size() * 2;
        // One volume is named only when every sound was scaled and the spread is within `rounding`
        // relative to the highest factor. For example, 0.12495 and 0.12505 differ by 0.0001, which
        // is at most 0.001 × 0.12505, giving 0.1250, 50 % and -18.06 dB.
        if (factors.size() == all && *high - *low <= rounding * *high) {
            const double factor = (*low + *high) / 2.0;
            // The server's volumes are cubic: a factor f shows as f^(1/3) in its mixers.
            lines.push_back("every sound scaled by " + text::fixed(factor, 4) + ": volume " +
                            text::fixed(std::cbrt(factor) * 100.0, 0) + " %, " +
                            text::fixed(20.0 * std::log10(factor), 2) + " dB");
        } else {
            // Otherwise the range is reported, together with the trials that held scaled sounds.
            lines.push_back("scaled: " + std::to_string(factors.size()) + " sounds by " +
                            text::fixed(*low, 4) + " to " + text::fixed(*high, 4) + " (" +
                            trialList(byArrival[Arrival::Scaled]) + ")");
        }
    }
    if (byArrival.count(Arrival::SilenceInserted))
        lines.push_back("silence inserted inside sounds (the output ran out of samples): " +
                        trialList(byArrival[Arrival::SilenceInserted]));
    if (byArrival.count(Arrival::Changed)) {
        std::string line =
            "changed, neither scaled nor cut by silence: " + trialList(byArrival[Arrival::Changed]);
        // A volume below 100 % rounds every scaled sample, and at a low volume a sound keeps
        // little more than its rounding.
        if (output.volume != "100 %")
            line += "; the output's volume is " + output.volume;
        lines.push_back(line);
    }
    if (byArrival.count(Arrival::Missing))
        lines.push_back("missing from the recording: " + trialList(byArrival[Arrival::Missing]));
    if (byArrival.count(Arrival::Muted))
        lines.push_back("muted: nothing reached the recording while the output or the program's "
                        "stream was muted (volume " +
                        output.volume + "): " + trialList(byArrival[Arrival::Muted]));
    if (!silent.empty())
        lines.push_back("cannot be verified: " + *silent.begin() +
                        (silent.size() > 1 ? " and others hold" : " holds") +
                        " only silence, which no recording tells from the silence around it (" +
                        trialList(byArrival[Arrival::Silent]) + ")");
    std::set<std::size_t> late;
    std::set<std::size_t> underran;
    // These are taken from trial flags, not from sound arrivals, so a trial whose sounds were all
    // unchanged can still be listed here.
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (trials[i].late)
            late.insert(i);
        if (trials[i].underruns > 0)
            underran.insert(i);
    }
    if (!late.empty())
        lines.push_back("late: the player started a sound later than placed in " + trialList(late));
    if (!underran.empty())
        lines.push_back("the output ran dry during " + trialList(underran));
    return lines;
}

std::vector<std::string> trialProblems(const std::vector<HeardTrial>& trials,
                                       const std::vector<TrialPlace>& places) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const HeardTrial& trial = trials[i];
        const bool soundsRight =
            trial.first.arrival == Arrival::Unchanged && trial.second.arrival == Arrival::Unchanged;
        // A trial with underruns but unchanged sounds, an exact gap and no lateness gets no line.
        if (soundsRight && trial.gapError == 0 && !trial.late)
            continue;
        // Unlike trialList, which shows indexes, this line shows the record's Num and Pair.
        // `places` must have at least as many entries as `trials`.
        std::string line = "trial " + std::to_string(places.at(i).num) + " (pair " +
                           std::to_string(places.at(i).pair) + "): " + soundState(trial.first) +
                           ", then " + soundState(trial.second) + "; gap ";
        // An empty gap reads "not measured", a zero gap reads "exact", and any other gap reads as
        // a signed frame count.
        line += trial.gapError ? (*trial.gapError == 0 ? "exact" : signedFrames(*trial.gapError))
                               : "not measured";
        if (trial.late)
            line += "; late";
        lines.push_back(line);
    }
    return lines;
}

void writeTrialTable(std::ostream& out, const std::vector<HeardTrial>& trials,
                     const std::vector<TrialPlace>& places) {
    out << "num\tpair\torder\tfirst_sound\tfirst\tsecond_sound\tsecond\tgap_error_frames\t"
           "onset_latency_ms\tlate\tunderruns\n";
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const HeardTrial& trial = trials[i];
        // An unmeasured gap or latency leaves its cell empty, and `late` is written as 1 or 0.
        out << places.at(i).num << '\t' << places.at(i).pair << '\t' << places.at(i).order << '\t'
            << trial.first.file << '\t' << describe(trial.first.arrival) << '\t'
            << trial.second.file << '\t' << describe(trial.second.arrival) << '\t'
            << (trial.gapError ? std::to_string(*trial.gapError) : "") << '\t'
            << (trial.onsetLatencyMs ? text::fixed(*trial.onsetLatencyMs, 2) : "") << '\t'
            << (trial.late ? 1 : 0) << '\t' << trial.underruns << '\n';
    }
}

} // namespace sonmira::verify
