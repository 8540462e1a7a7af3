// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/PlotLayout.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace sonmira::report {
namespace {

using NamePair = std::pair<std::string, std::string>;

// Labels stand at 40 degrees in about 80 pixels below the axis: some 19 characters.
constexpr std::size_t kShortNameLength = 14;
// Each side of a different pair's label is cut to 9 bytes. Two ASCII names of 9 characters, with
// the one-character dash between them, make 19 characters, the room the labels have below the
// axis.
constexpr std::size_t kPairNameLength = 9;
constexpr std::string_view kDash = "\xE2\x80\x93"; // en dash

// Every pair of names in the study, each with the lowest pair number it was given.
std::map<NamePair, std::int64_t> studyPairs(const std::vector<StudyRun>& runs) {
    // The key is the ordered pair (stim1, stim2), so (a, b) and (b, a) are separate entries. A
    // pair seen in several runs appears only once.
    std::map<NamePair, std::int64_t> pairs;
    for (const StudyRun& run : runs) {
        for (const TrialRecord& record : run.run->records) {
            // try_emplace keeps the first number it meets; the std::min below lowers it when a
            // later run gave the same names a smaller number.
            const auto [entry, added] =
                pairs.try_emplace({record.stim1, record.stim2}, record.pair);
            if (!added) {
                entry->second = std::min(entry->second, record.pair);
            }
        }
    }
    return pairs;
}

// Keeps the pairs of one sound with itself when `same` is true, or the pairs of two sounds
// otherwise. It sorts them by their lowest pair number, and std::pair breaks ties by the names.
std::vector<NamePair> inPairOrder(const std::map<NamePair, std::int64_t>& pairs, bool same) {
    std::vector<std::pair<std::int64_t, NamePair>> ordered;
    for (const auto& [names, number] : pairs) {
        if ((names.first == names.second) == same) {
            ordered.push_back({number, names});
        }
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<NamePair> names;
    for (const auto& entry : ordered) {
        names.push_back(entry.second);
    }
    return names;
}

// Drops everything up to the last '/' or '\', then the extension from the last dot:
// "stimuli/tone1000.wav" becomes "tone1000". A name ending in a separator, or one whose only dot
// is its first character, keeps those parts.
std::string_view soundStem(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos && slash + 1 < fileName.size()) {
        fileName.remove_prefix(slash + 1);
    }
    const std::size_t dot = fileName.rfind('.');
    return dot != std::string_view::npos && dot > 0 ? fileName.substr(0, dot) : fileName;
}

// `name` cut to `limit` bytes with an ellipsis, at a character boundary so that UTF-8 stays
// valid.
std::string cutName(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) {
        return std::string(name);
    }
    // Keeps at most limit - 1 bytes, so that an ASCII name plus the one-character ellipsis shows
    // `limit` characters.
    std::size_t cut = limit - 1;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut lands on the first byte of a
    // character, which is dropped with what follows.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(name.substr(0, cut)) + "\xE2\x80\xA6";
}

// The beginning all the study's sound names share, up to and with its last separator, so
// that "vowel_step_01" ... "vowel_step_12" are labelled "01" ... "12"; empty when it would
// leave a name empty.
std::string sharedPrefix(const std::map<NamePair, std::int64_t>& pairs) {
    // Stays unset until the first stem seeds it; each later stem can only shorten it.
    std::optional<std::string_view> shared;
    for (const auto& [names, number] : pairs) {
        for (const std::string_view stem : {soundStem(names.first), soundStem(names.second)}) {
            if (!shared) {
                shared = stem;
            }
            // Cuts `shared` at the first byte where it and this stem differ. "vowel_step_10" and
            // "vowel_step_12" leave "vowel_step_1".
            const auto differ =
                std::mismatch(shared->begin(), shared->end(), stem.begin(), stem.end());
            shared = shared->substr(0, static_cast<std::size_t>(differ.first - shared->begin()));
        }
    }
    // Without any pair there is nothing to share.
    if (!shared) {
        return {};
    }
    // Backs off to the last separator, so "vowel_step_1" becomes "vowel_step_" and no label loses
    // a leading digit.
    const std::size_t separator = shared->find_last_of("_- .");
    if (separator == std::string_view::npos) {
        return {};
    }
    const std::string prefix(shared->substr(0, separator + 1));
    // A stem as long as the prefix is the prefix itself, because every stem begins with it.
    // Stripping it would leave that label empty, so no prefix is used at all.
    for (const auto& [names, number] : pairs) {
        if (soundStem(names.first).size() == prefix.size() ||
            soundStem(names.second).size() == prefix.size()) {
            return {};
        }
    }
    return prefix;
}

// A sound's label on the axis: its stem without the shared beginning, cut to `limit`.
std::string axisName(const std::string& sound, const std::string& prefix, std::size_t limit) {
    // Every stem begins with `prefix`, so the substring starts inside it. An empty prefix leaves
    // the whole stem.
    return cutName(soundStem(sound).substr(prefix.size()), limit);
}

// A same point holds one pair, the sound with itself; the full label writes the name twice.
PlotSlot sameSlot(const std::string& sound, const std::string& prefix) {
    return {
        axisName(sound, prefix, kShortNameLength), sound + ", " + sound, true, {{sound, sound}}};
}

// With `bothOrders` the point also pools the reversed pair, so (a, b) and (b, a) answers add into
// one count.
PlotSlot differentSlot(const NamePair& names, const std::string& prefix, bool bothOrders) {
    PlotSlot slot{axisName(names.first, prefix, kPairNameLength) + std::string(kDash) +
                      axisName(names.second, prefix, kPairNameLength),
                  names.first + ", " + names.second,
                  false,
                  {names}};
    if (bothOrders) {
        slot.pairs.push_back({names.second, names.first});
    }
    return slot;
}

// The step of a continuum over `sounds` when the different pairs are exactly the sounds that
// many places apart, in both orders.
std::optional<std::size_t> continuumStep(const std::vector<std::string>& sounds,
                                         const std::vector<NamePair>& different) {
    // Each sound maps to its index in pair-number order. emplace ignores a repeated sound, so the
    // size check below catches repeats.
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        position.emplace(sounds[i], i);
    }
    // Two sounds make no continuum that a same-different design would not make too.
    if (position.size() != sounds.size() || sounds.size() < 3 || different.empty()) {
        return std::nullopt;
    }
    std::set<std::pair<std::size_t, std::size_t>> found;
    // A different pair naming a sound that has no same pair rules out a continuum.
    for (const auto& [first, second] : different) {
        const auto a = position.find(first);
        const auto b = position.find(second);
        if (a == position.end() || b == position.end()) {
            return std::nullopt;
        }
        found.insert({a->second, b->second});
    }
    // The step is read from the first pair in the set, the one with the lowest indices; the set
    // comparison below then demands every other pair match it. For four sounds and step 1, the
    // expected set is {(0,1), (1,0), (1,2), (2,1), (2,3), (3,2)}. A missing order or an extra
    // (0,2) makes the sets differ.
    const std::size_t step = found.begin()->first > found.begin()->second
                                 ? found.begin()->first - found.begin()->second
                                 : found.begin()->second - found.begin()->first;
    if (step == 0 || step >= sounds.size()) {
        return std::nullopt;
    }
    std::set<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t i = 0; i + step < sounds.size(); ++i) {
        expected.insert({i, i + step});
        expected.insert({i + step, i});
    }
    return found == expected ? std::optional(step) : std::nullopt;
}

} // namespace

// The sounds are those that have a same pair, in the order of their lowest pair numbers. They
// order both the same points and, for a continuum, the different points.
PlotLayout plotLayout(const std::vector<StudyRun>& runs) {
    const std::map<NamePair, std::int64_t> pairs = studyPairs(runs);
    const std::vector<NamePair> same = inPairOrder(pairs, true);
    const std::vector<NamePair> different = inPairOrder(pairs, false);
    std::vector<std::string> sounds;
    for (const NamePair& names : same) {
        sounds.push_back(names.first);
    }
    PlotLayout layout;
    layout.sharedPrefix = sharedPrefix(pairs);
    for (const std::string& sound : sounds) {
        layout.same.push_back(sameSlot(sound, layout.sharedPrefix));
    }
    layout.continuumStep = continuumStep(sounds, different);
    if (layout.continuumStep) {
        // In a continuum there is one different point for each i from 0 to size - step - 1,
        // pooling both orders of the pair i, i + step. These points follow the continuum, not the
        // pair numbers.
        for (std::size_t i = 0; i + *layout.continuumStep < sounds.size(); ++i) {
            layout.different.push_back(differentSlot({sounds[i], sounds[i + *layout.continuumStep]},
                                                     layout.sharedPrefix, true));
        }
        return layout;
    }
    // Outside a continuum, each different pair keeps its own point in pair-number order and pools
    // only the order it was written in.
    for (const NamePair& names : different) {
        layout.different.push_back(differentSlot(names, layout.sharedPrefix, false));
    }
    return layout;
}

// The counts are sized before the name index is built and never resized afterwards, so the
// pointers stored in `byNames` keep pointing into them.
SlotAnswers slotAnswers(const PlotLayout& layout, const Run& run) {
    SlotAnswers answers{std::vector<AnswerCount>(layout.same.size()),
                        std::vector<AnswerCount>(layout.different.size())};
    std::map<NamePair, AnswerCount*> byNames;
    const auto index = [&](const std::vector<PlotSlot>& slots, std::vector<AnswerCount>& counts) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            for (const NamePair& names : slots[i].pairs) {
                byNames[names] = &counts[i];
            }
        }
    };
    index(layout.same, answers.same);
    index(layout.different, answers.different);
    // Unanswered trials (negative responses) and pairs with no point are skipped. The response is
    // added to `different`, so a 1 counts as a "different" answer and a 0 adds nothing.
    for (const TrialRecord& record : run.records) {
        const auto slot = byNames.find({record.stim1, record.stim2});
        if (record.response >= 0 && slot != byNames.end()) {
            ++slot->second->answered;
            slot->second->different += record.response;
        }
    }
    return answers;
}

// Unlike the axis labels, this keeps any shared beginning of the study's names.
std::string shortSoundName(std::string_view fileName) {
    return cutName(soundStem(fileName), kShortNameLength);
}

} // namespace sonmira::report
