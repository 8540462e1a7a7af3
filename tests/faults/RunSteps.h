// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/faults/Desktop.h"
#include "tests/faults/SonmiraProgram.h"
#include "tests/faults/TestExperiment.h"
#include "tests/faults/VirtualDisplay.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonmira::faults {

// What every fault test starts from: a scratch folder, a display of its own and the means to
// drive it. The program's output goes to "program.log" in the folder, what its message boxes
// say to "messages".
struct FaultScene {
    testing::TempFolder folder;
    VirtualDisplay display;
    Desktop desktop{display.name()};

    ProgramOptions programOptions() const;
    std::string programLog() const;
};

// Waits for START TEST's header block in the results file.
void waitForHeader(SonmiraProgram& program, const std::string& resultsFile);

// Answers the trial being played: clicks `answer` until the results file holds one record
// more. A click made during the one-second pause after a trial is lost, as for a subject,
// so clicks are repeated until one lands while the trial's sounds play or its answer is
// awaited. Throws, with its text, when the program shows a message box instead.
void answerTrial(SonmiraProgram& program, const std::string& resultsFile, Answer answer);

// A 16-bit noise burst of `milliseconds` at `rate`, different for every seed.
std::vector<std::int16_t> noiseBurst(int rate, int milliseconds, std::uint32_t seed);

} // namespace sonmira::faults
