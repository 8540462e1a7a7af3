// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::run::timing {

using Clock = std::chrono::steady_clock;

// What every row of a run repeats.
struct RunFacts {
    std::string runStart;      // the ISO text of `start`
    Clock::time_point start;   // every time in the rows counts from here
    std::string subject;       // as typed
    std::string resultsFile;   // as typed
    std::string parameterFile; // as loaded
    std::string parameterSha256;
    std::string programVersion;
    std::uint64_t seed = 0;
    std::string device;
    std::optional<std::int32_t> volumePercent; // none where it cannot be read
};

// One trial as the results file records it, and what was heard of it.
struct TrialFacts {
    std::int32_t num = 0;
    std::int32_t rep = 1; // from 1
    std::int32_t pair = 0;
    std::int32_t order = 0;
    std::string firstSound; // in the order they were heard
    std::string secondSound;
    // Nothing when the trial was recorded without being played (a stop in the break, a
    // changed output): its onsets, gap and rate are then empty.
    std::optional<media::PairTiming> heard;
    std::int32_t response = -1;
    // When the answer was given; none for -1, or when the window could not tell.
    std::optional<Clock::time_point> answered;
    // How long the break before this trial lasted; none when no break came before it.
    std::optional<Clock::duration> breakBefore{};
    // A practice trial: never in the results file, and left out of the report's figures.
    bool practice = false;
    // The application names of other programs' streams that played on the output during the
    // trial.
    std::vector<std::string> otherStreams = {};
};

// The column names joined by TAB, with the line end.
std::string headerLine();

// The row's line, with its line end. Text is written as it is, but for the other streams'
// names, joined by commas, in which a comma, TAB or line break becomes a space; times in
// milliseconds from the run's start with two decimals and a point whatever the locale.
std::string rowLine(const RunFacts& run, const TrialFacts& trial);

// Milliseconds with two decimals, rounded half away from zero: "1234.57", "-3.10".
std::string milliseconds(Clock::duration duration);

} // namespace sonmira::run::timing
