// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/StreamFindings.h"

#include "tools/check/FindingText.h"

namespace sonmira::check {

// Walks the pairs by index, parallel to params.Pairs. A pair with an unresolved or unplayable
// sound is skipped, since fileFindings reports the unplayable ones.
std::vector<Finding> streamFindings(const ExperimentCheck& check) {
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < check.pairSounds.size(); ++i) {
        const PairSounds& pair = check.pairSounds[i];
        if (!pair.stim1 || !pair.stim2)
            continue;
        const SoundReport& first = check.sounds[*pair.stim1];
        const SoundReport& second = check.sounds[*pair.stim2];
        if (!first.playable() || !second.playable())
            continue;
        // whyApart gives a reason only when the two sounds' stream needs conflict. This is checked
        // for "same" pairs as well as "different" ones.
        if (const auto why = media::whyApart(first.needs, second.needs)) {
            const setup::Pdata& names = check.params.Pairs[i];
            findings.push_back(
                {Severity::Warning,
                 pairList({names.Index}) + ": " + inQuotes(names.Stim1) + " and " +
                     inQuotes(names.Stim2) + " cannot play on one output stream (" + *why +
                     "): the player opens one for each, so the gap between them is not the Isi"});
        }
    }
    return findings;
}

} // namespace sonmira::check
