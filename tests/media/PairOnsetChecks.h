// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "tests/audio/MonitorRecorder.h"
#include "tests/audio/OnsetAgreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sonmira::testaudio {

// Each pair as a server player reported it and as the monitor heard it: the Isi to the frame
// in both. Returns the reported minus the heard onsets, in ms, of the pairs heard whole without
// an underrun: a server held up by a loaded machine drops out inside a sound now and then,
// which says nothing about the player.
inline std::vector<double> checkPairsHeard(const std::vector<media::PairTiming>& timings,
                                           const Samples& recording, const Samples& first,
                                           const Samples& second, const MonitorRecorder& recorder,
                                           int rate, std::uint32_t isiMs) {
    const std::int64_t isiFrames = std::llround(isiMs * static_cast<double>(rate) / 1000.0);
    const auto heardAt = [&recorder](std::chrono::steady_clock::time_point onset,
                                     std::size_t sample) {
        return std::chrono::duration<double, std::milli>(onset - recorder.timeOf(sample)).count();
    };
    std::vector<double> errors;
    std::size_t from = 0;
    for (const media::PairTiming& timing : timings) {
        EXPECT_EQ(timing.rate, rate);
        EXPECT_EQ(timing.isiFrames, isiFrames);
        EXPECT_EQ(timing.gapFrames, isiFrames);
        EXPECT_FALSE(timing.late);
        const auto found = findPair(recording, first, second, from);
        if (!found)
            continue;
        EXPECT_EQ(found->gap, isiFrames);
        from = found->second + second.size();
        if (timing.underruns != 0)
            continue;
        errors.push_back(heardAt(timing.firstOnset, found->first));
        errors.push_back(heardAt(timing.secondOnset, found->second));
    }
    return errors;
}

// Every onset within `toleranceMs` of where the monitor heard it, after one constant: the
// median.
inline void expectOnsetsAgree(const std::vector<double>& errors, double toleranceMs) {
    ASSERT_FALSE(errors.empty());
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const double constant = sorted[sorted.size() / 2];
    for (const double error : errors)
        EXPECT_LE(std::abs(error - constant), toleranceMs)
            << "onset " << error << " ms against the monitor, constant " << constant << " ms";
}

} // namespace sonmira::testaudio
