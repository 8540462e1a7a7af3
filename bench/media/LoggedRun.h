// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"
#include "tests/support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::bench {

// A run of the first `pairs` pairs `files` names (two files a pair, in order), `repeats` times
// at Isi `isiMs`, with its results file, its parameter file and the timing log that file asks
// for in `folder`.
setup::TestState loggedRun(const std::vector<std::string>& files, std::size_t pairs,
                           std::int32_t isiMs, std::int32_t repeats,
                           const testing::TempFolder& folder);

} // namespace sonmira::bench
