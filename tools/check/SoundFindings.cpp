// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/SoundFindings.h"

#include "setup/FeedbackPictures.h"
#include "tools/check/FindingText.h"
#include "tools/check/PictureCheck.h"

#include "tools/text/TextTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

namespace sonmira::check {
namespace {

using Format = std::pair<int, int>; // rate, channels

// Builds the text for one rate and channel count, for example {44100, 2} gives "44100 Hz, 2
// channels", and a count of 1 takes the singular "channel".
std::string formatText(Format format) {
    return std::to_string(format.first) + " Hz, " + std::to_string(format.second) +
           (format.second == 1 ? " channel" : " channels");
}

// Only a space or a TAB counts as a blank, and an empty name never has one; the result only adds a
// hint to the error for a file that does not play.
bool hasOuterBlank(const std::string& name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !name.empty() && (blank(name.front()) || blank(name.back()));
}

// For every sound, the pairs that play it, each pair once.
std::vector<std::vector<std::int32_t>> pairsOfSounds(const ExperimentCheck& check) {
    // The result is indexed by sound, as check.sounds is, while pairSounds runs parallel to
    // params.Pairs, so entry i of both describes the same pair and every stim index must be below
    // sounds.size().
    std::vector<std::vector<std::int32_t>> users(check.sounds.size());
    for (std::size_t i = 0; i < check.pairSounds.size(); ++i) {
        const PairSounds& pair = check.pairSounds[i];
        const std::int32_t index = check.params.Pairs[i].Index;
        for (const auto& sound : {pair.stim1, pair.stim2}) {
            // Pairs are visited in order, so comparing with the last entry alone is enough to list
            // a pair once when both of its sounds are the same file: pair 3 playing sound 5 twice
            // leaves users[5] = {3}.
            if (sound && (users[*sound].empty() || users[*sound].back() != index)) {
                users[*sound].push_back(index);
            }
        }
    }
    return users;
}

// The rate and channel count shared by most playable files.
std::optional<Format> usualFormat(const std::vector<SoundReport>& sounds) {
    // Counts each (rate, channels) among playable files. With three files at 44100 Hz stereo and
    // two at 48000 Hz mono the result is 44100 Hz, 2 channels; on a tie max_element keeps the
    // first maximum, which in the ordered map is the lower rate, then the fewer channels.
    std::map<Format, std::size_t> counts;
    for (const SoundReport& sound : sounds) {
        if (sound.playable()) {
            ++counts[{sound.rate, sound.channels}];
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // With no playable file there is no usual format, and fileFindings then gives no format
    // warning at all.
    return most == counts.end() ? std::nullopt : std::optional(most->first);
}

// `where` is the prefix naming the pairs and the file and ending in ": ", so every message here
// reads as a continuation of it.
void cueFindings(const SoundCues& cues, const std::string& where, std::vector<Finding>& findings) {
    if (cues.abruptOnset || cues.abruptOffset) {
        const std::string edges = cues.abruptOnset && cues.abruptOffset ? "starts and ends"
                                  : cues.abruptOnset                    ? "starts"
                                                                        : "ends";
        findings.push_back({Severity::Warning,
                            where + edges +
                                " abruptly, reaching half its peak within a millisecond without "
                                "a ramp: it may click audibly"});
    }
    // The limit is exclusive, and the sign is kept for the percentage but dropped for the
    // logarithm: -0.002 reads "-0.20 % of full scale (-54.0 dBFS)".
    if (std::fabs(cues.dcOffset) > kDcOffsetLimit) {
        findings.push_back(
            {Severity::Warning, where + "a DC offset of " + text::fixed(100.0 * cues.dcOffset, 2) +
                                    " % of full scale (" +
                                    text::fixed(20.0 * std::log10(std::fabs(cues.dcOffset)), 1) +
                                    " dBFS): its start and end step from or to it"});
    }
}

void fileFindings(const ExperimentCheck& check, std::vector<Finding>& findings) {
    const auto users = pairsOfSounds(check);
    const auto usual = usualFormat(check.sounds);
    for (std::size_t i = 0; i < check.sounds.size(); ++i) {
        const SoundReport& sound = check.sounds[i];
        const std::string& name = check.soundNames[i];
        // A sound that no pair plays gets no finding, not even when it does not play.
        if (users[i].empty()) {
            continue;
        }
        const std::string where = pairList(users[i]) + ": " + inQuotes(name) + ": ";
        // An unplayable report has `problem` set, so the dereference holds; its other fields were
        // never measured, which is why the checks below are skipped with `continue`.
        if (!sound.playable()) {
            findings.push_back(
                {Severity::Error,
                 where + *sound.problem +
                     (hasOuterBlank(name) ? " (the name begins or ends with a blank)" : "")});
            continue;
        }
        const Format format{sound.rate, sound.channels};
        if (usual && format != *usual) {
            findings.push_back(
                {Severity::Warning,
                 where + formatText(format) + " while most files are " + formatText(*usual) +
                     ": the player reopens the output for it, which delays its start by the "
                     "time the opening takes"});
        }
        // clippedSamples comes from the decoder's level measurement in surveySound.
        if (sound.clippedSamples > 0) {
            findings.push_back({Severity::Warning, where + std::to_string(sound.clippedSamples) +
                                                       " samples at full scale (clipped)"});
        }
        cueFindings(sound.cues, where, findings);
    }
}

// Calls visit(pair, first, second) for every "different" pair (two differing names) whose
// two sounds both play: the pairs a subject can tell apart by something else.
template <typename Visit>
void forEachPlayableDifferentPair(const ExperimentCheck& check, Visit visit) {
    // "Different" is decided by the names in the profile, not by the sound indices, so two names
    // that resolve to one file still count; pairs with a sound that is unresolved or unplayable
    // are skipped.
    for (std::size_t i = 0; i < check.pairSounds.size(); ++i) {
        const setup::Pdata& pair = check.params.Pairs[i];
        const PairSounds& sounds = check.pairSounds[i];
        if (pair.Stim1 == pair.Stim2 || !sounds.stim1 || !sounds.stim2) {
            continue;
        }
        const SoundReport& first = check.sounds[*sounds.stim1];
        const SoundReport& second = check.sounds[*sounds.stim2];
        if (!first.playable() || !second.playable()) {
            continue;
        }
        visit(pair, first, second);
    }
}

void differentPairCues(const ExperimentCheck& check, std::vector<Finding>& findings) {
    forEachPlayableDifferentPair(
        check, [&](const setup::Pdata& pair, const SoundReport& first, const SoundReport& second) {
            const std::string names = "pair " + std::to_string(pair.Index) + ": " +
                                      inQuotes(pair.Stim1) + " and " + inQuotes(pair.Stim2);
            // The difference is taken as an absolute value and compared strictly: -23.0 and -20.5
            // LUFS give 2.5 dB, which with a tolerance of 2.0 is reported as "2.5 dB (integrated
            // loudness)".
            if (const auto difference = levelDifference(first, second);
                difference && std::fabs(difference->decibels) > check.tolerances.levelDb) {
                findings.push_back(
                    {Severity::Warning, names + " differ in level by " +
                                            text::fixed(std::fabs(difference->decibels), 1) +
                                            " dB (" + difference->measure + "), more than " +
                                            text::fixed(check.tolerances.levelDb, 1) +
                                            " dB: the subject may answer the loudness"});
            }
            // The durations come from the decoded length: 0.500 s against 0.512 s gives 12.0 ms,
            // reported when the tolerance is below that.
            const double lengthMs = 1000.0 * std::fabs(first.seconds - second.seconds);
            if (lengthMs > check.tolerances.durationMs) {
                findings.push_back(
                    {Severity::Warning, names + " differ in length by " + text::fixed(lengthMs, 1) +
                                            " ms, more than " +
                                            text::fixed(check.tolerances.durationMs, 1) +
                                            " ms: the subject may answer the length"});
            }
        });
}

void sameSoundingPairs(const ExperimentCheck& check, std::vector<Finding>& findings) {
    forEachPlayableDifferentPair(check, [&](const setup::Pdata& pair, const SoundReport& first,
                                            const SoundReport& second) {
        // The error_code overload keeps a path that cannot be checked from throwing; equivalent
        // then returns false and only the content hash decides.
        std::error_code error;
        const bool sameFile = std::filesystem::equivalent(first.path, second.path, error);
        // A matching hash is taken as the same samples; the samples themselves are not compared.
        if (sameFile || first.contentHash == second.contentHash) {
            findings.push_back({Severity::Warning,
                                "pair " + std::to_string(pair.Index) + ": " + inQuotes(pair.Stim1) +
                                    " and " + inQuotes(pair.Stim2) +
                                    (sameFile ? " are the same file" : " hold the same samples") +
                                    ", yet the pair counts as \"different\" because the names "
                                    "differ"});
        }
    });
}

// With no pairs at all there is nothing to count, so neither warning is given.
void pairKinds(const ExperimentCheck& check, std::vector<Finding>& findings) {
    const auto& pairs = check.params.Pairs;
    if (pairs.empty()) {
        return;
    }
    const auto same = std::count_if(pairs.begin(), pairs.end(), [](const setup::Pdata& pair) {
        return pair.Stim1 == pair.Stim2;
    });
    // One pair of each kind is enough to avoid both warnings.
    if (same == 0) {
        findings.push_back({Severity::Warning,
                            "no \"same\" pair (two equal names): every right answer is "
                            "\"different\", and F and d' cannot be estimated"});
    } else if (same == static_cast<std::ptrdiff_t>(pairs.size())) {
        findings.push_back({Severity::Warning,
                            "no \"different\" pair (two differing names): every right answer is "
                            "\"same\", and H and d' cannot be estimated"});
    }
}

} // namespace

// Both sounds must carry the same measure, so when one is too short for integrated loudness both
// fall back to RMS. When either is silent there is no RMS, and the result is nothing. The sign
// follows second minus first: -20 and -26 dBFS give -6.
std::optional<LevelDifference> levelDifference(const SoundReport& first,
                                               const SoundReport& second) {
    const SoundCues& a = first.cues;
    const SoundCues& b = second.cues;
    if (a.loudnessLufs && b.loudnessLufs) {
        return LevelDifference{*b.loudnessLufs - *a.loudnessLufs, "integrated loudness"};
    }
    if (a.rmsDbfs && b.rmsDbfs) {
        return LevelDifference{*b.rmsDbfs - *a.rmsDbfs, "RMS"};
    }
    return std::nullopt;
}

// Findings come out grouped: per file first, then identical "different" pairs, then level and
// length, then the count of pair kinds.
std::vector<Finding> soundFindings(const ExperimentCheck& check) {
    std::vector<Finding> findings;
    fileFindings(check, findings);
    sameSoundingPairs(check, findings);
    differentPairCues(check, findings);
    pairKinds(check, findings);
    return findings;
}

std::vector<Finding> pictureFindings(const ExperimentCheck& check) {
    std::vector<Finding> findings;
    // Only a Feedback value of exactly 1 checks the pictures; any other value returns no findings.
    if (check.params.Feedback != 1) {
        return findings;
    }
    for (const std::string name : {setup::kTickPicture, setup::kCrossPicture}) {
        // The join is normalised lexically, without touching the disk, so the path shown in a
        // finding has any "." and "dir/.." steps removed.
        const std::filesystem::path path =
            (std::filesystem::path(check.folder) / name).lexically_normal();
        if (const auto problem = pictureProblem(path.string())) {
            findings.push_back({Severity::Error, "feedback picture " + inQuotes(name) + " (" +
                                                     path.string() + "): " + *problem});
        }
    }
    return findings;
}

} // namespace sonmira::check
