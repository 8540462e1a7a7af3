// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/verify/VolumeCheck.h"

#include "tools/text/TextTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace sonmira::verify {

namespace {

// A server's volumes reach the samples through fixed-point factors: a volume shows in the
// recording as its factor to well within this part of it.
constexpr double kFactorTolerance = 0.01;

// The factor most sounds arrived with: 1 for unchanged, the fitted one for scaled.
std::optional<double> arrivedFactor(const std::vector<HeardTrial>& trials) {
    // Each trial contributes up to two factors, one per sound. An unchanged sound counts as 1, a
    // scaled sound contributes its fitted factor, and sounds that arrived any other way add
    // nothing.
    std::vector<double> factors;
    for (const HeardTrial& trial : trials)
        for (const HeardSound* sound : {&trial.first, &trial.second}) {
            if (sound->arrival == Arrival::Unchanged)
                factors.push_back(1.0);
            if (sound->arrival == Arrival::Scaled)
                factors.push_back(sound->factor);
        }
    if (factors.empty())
        return std::nullopt;
    // This takes the median by partial ordering of the local copy. For an even count it is the
    // upper middle: the factors {1, 0.7, 1, 0.7} take index 2 and give 1.
    const auto middle = factors.begin() + static_cast<std::ptrdiff_t>(factors.size() / 2);
    std::nth_element(factors.begin(), middle, factors.end());
    return *middle;
}

} // namespace

std::vector<ServerVolume> unseenVolumes(const std::vector<HeardTrial>& trials,
                                        const std::vector<ServerVolume>& volumes) {
    const std::optional<double> arrived = arrivedFactor(trials);
    if (!arrived)
        return {};
    // A volume at 100 % that is not muted changes nothing and shows either way.
    std::vector<const ServerVolume*> acting;
    // Only volumes that change the samples can be told apart by the recording, so only they enter
    // the search below.
    for (const ServerVolume& volume : volumes)
        if (volume.muted || volume.factor != 1.0)
            acting.push_back(&volume);
    std::optional<std::uint32_t> shown;
    // Each bitmask picks a subset of the acting volumes: n volumes give 2^n choices, and two
    // volumes give masks 0 to 3. Mask 0 stands for "none shows" with product 1.
    for (std::uint32_t choice = 0; choice < (1U << acting.size()); ++choice) {
        double product = 1.0;
        for (std::size_t i = 0; i < acting.size(); ++i)
            if (choice & (1U << i))
                product *= acting[i]->muted ? 0.0 : acting[i]->factor;
        // The tolerance is relative to the larger value. A product of 0.7 against an arrived
        // factor of 0.705 differs by 0.005, which is within 0.00705, so it fits.
        const bool fits =
            std::abs(product - *arrived) <= kFactorTolerance * std::max(product, *arrived);
        // Among the fitting choices, the one with the most volumes wins. On a tie the earlier,
        // smaller mask stays, because the comparison is strict.
        if (fits && (!shown || std::popcount(choice) > std::popcount(*shown)))
            shown = choice;
    }
    std::vector<ServerVolume> unseen;
    if (!shown)
        return unseen;
    // A volume left out of the winning choice did not show in the recording. It is reported only
    // if it differs from the setup.
    for (std::size_t i = 0; i < acting.size(); ++i)
        if (!(*shown & (1U << i)) && !acting[i]->asSetUp)
            unseen.push_back(*acting[i]);
    return unseen;
}

void nameMutedSounds(std::vector<HeardTrial>& trials, const std::vector<ServerVolume>& volumes) {
    // Without a muted volume, a missing sound keeps its Missing arrival.
    if (std::none_of(volumes.begin(), volumes.end(),
                     [](const ServerVolume& volume) { return volume.muted; }))
        return;
    for (HeardTrial& trial : trials)
        for (HeardSound* sound : {&trial.first, &trial.second})
            if (sound->arrival == Arrival::Missing)
                sound->arrival = Arrival::Muted;
}

std::string unseenVolumeLine(const ServerVolume& volume) {
    if (volume.muted)
        return volume.whose + " is muted, which the recording could not show (the sound server "
                              "records before the mute): the subject hears nothing";
    // The decibel figure is 20·log10 of the sample factor, so a factor of 0.343 gives "-9.29 dB".
    // The muted case returns above, before a factor of 0 could reach the logarithm.
    const std::string decibels = text::fixed(20.0 * std::log10(volume.factor), 2) + " dB";
    return volume.whose + " is at " + volume.percent + " (" + decibels +
           "), which the recording could not show (the sound server records before that "
           "volume): the subject hears every sound at " +
           decibels;
}

} // namespace sonmira::verify
