// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "run/RunStart.h"
#include "run/TimingLogFormat.h"
#include "setup/TestState.h"

#include <optional>
#include <string>

namespace sonmira::run {

// The name a row gives the output: the one the output tells, else the one the parameter file
// names, else "default".
std::string loggedDevice(const std::optional<media::OutputFacts>& facts,
                         const media::OutputSettings& settings);

// What every row of the run repeats but the seed, known at START TEST: the names as the
// setup window holds them, the parameter file's digest as it is now, the output. Throws
// DigestError when the parameter file cannot be read for its digest.
timing::RunFacts runFacts(const setup::TestState& test, const RunStart& start,
                          const std::optional<media::OutputFacts>& output);

} // namespace sonmira::run
