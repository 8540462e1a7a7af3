// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ScreenSurvey.h"

#include "setup/TestState.h"
#include "tools/check/OutputSurvey.h"
#include "tools/check/SoundSurvey.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira::check {

enum class Severity { Error, Warning };

// One line of the check's findings, naming the pair and the file it concerns.
struct Finding {
    Severity severity;
    std::string text;
};

// The sounds of one pair as indices into ExperimentCheck::sounds; none for an empty name.
struct PairSounds {
    std::optional<std::size_t> stim1;
    std::optional<std::size_t> stim2;
};

struct RunLength {
    double seconds = 0.0;         // answer time excluded
    std::size_t pairsLeftOut = 0; // pairs whose length is unknown (a sound does not play)
};

// How far the two sounds of a "different" pair may differ in level and length before the
// difference is a cue the subject could answer instead.
struct CueTolerances {
    double levelDb = 0.5;
    double durationMs = 5.0;
};

struct ExperimentCheck {
    std::string parameterFile;
    CueTolerances tolerances;
    std::string folder; // the experiment's folder: the program's working directory
    setup::TestParameters params;
    std::vector<std::string> soundNames; // each distinct name once, as written in the file
    std::vector<SoundReport> sounds;     // parallel to soundNames
    std::vector<PairSounds> pairSounds;  // parallel to params.Pairs
    std::vector<Finding> findings;       // errors first, then warnings
    RunLength runLength;
    OutputSurvey output; // the output the experiment plays to
    // Whether the file has a [Window] section, and the screens there are.
    bool placesWindow = false;
    ScreenSurvey screens;

    bool hasErrors() const;
};

// The parameter file itself cannot be read: nothing else can be checked.
class ParameterFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `parameterFile` as the program does and decodes every sound it names (each distinct
// name once), resolving names against the file's folder as the program does once the file is
// chosen. Throws ParameterFileError naming the file and the reason when it cannot be read.
ExperimentCheck checkExperiment(const std::string& parameterFile,
                                const CueTolerances& tolerances = {});

// The length of one run: Repeats times, for every pair, both sounds, the pause between them
// and the one-second pause that follows every answer.
RunLength expectedRunLength(const ExperimentCheck& check);

} // namespace sonmira::check
