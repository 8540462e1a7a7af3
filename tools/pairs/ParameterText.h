// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/LogKeys.h"
#include "setup/ParameterFile.h"
#include "setup/TestState.h"
#include "setup/TrialOrderSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::pairs {

struct TestSettings {
    std::int32_t isi = setup::kIsiKey.fallback;
    std::int32_t feedback = setup::kFeedbackKey.fallback;
    std::int32_t repeats = setup::kRepeatsKey.fallback;
    // New experiments give each subject their own order; empty writes no key.
    std::string seed{setup::kSeedFromSubject};
    std::string order{};
    // New experiments keep a timing log; empty writes no [Log] section.
    std::string logFile{"timing.tsv"};
    // The session's instructions file and breaks; empty and 0 write no [Session] section.
    std::string instructions{};
    std::int32_t breakEvery = 0;
    // The practice block's pairs; none writes no [Practice] section.
    std::vector<setup::Pdata> practice{};
};

// A parameter file the program reads back to exactly `settings` and `pairs`: every key
// written but an empty seed, order or log file, the names as they are (the caller has made
// sure the program can read them).
std::string parameterText(const TestSettings& settings, const std::vector<setup::Pdata>& pairs);

} // namespace sonmira::pairs
