// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/SoundBackend.h"
#include "setup/TrialOrderSettings.h"
#include "tools/verify/TrialAnalysis.h"
#include "tools/verify/VerificationText.h"
#include "tools/verify/VolumeCheck.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonmira::verify {

// The verification cannot tell (no sound server to record from, an output that cannot be
// recorded, a parameter file that cannot be read). Says why.
class CannotVerify : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The experiment's own run failed or was refused (an output check, a sound that cannot be
// played): the experiment is not as it was set up. Says why.
class RunFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AnswerRule { Correct, Same, Different, Random };

struct VerifyOptions {
    std::string parameterFile;
    std::optional<std::int32_t> repeats; // instead of the file's
    std::optional<std::string> subject;  // the subject seed=subject draws for
    AnswerRule answers = AnswerRule::Correct;
    std::chrono::milliseconds answerAfter{300};
    // Called before the run starts with the output it plays to.
    std::function<void(const OutputDescription& output)> starting;
    // Called after each trial's answer: trials done, trials in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct VerificationResult {
    OutputDescription output;
    std::vector<HeardTrial> trials;
    std::vector<TrialPlace> places;
    std::map<std::string, ExpectedSound> sounds;
    // Where the run's trial order came from: the seed of its starting state (seed=N with
    // this N replays it) and the subject it was drawn for.
    setup::SeedSetting::Source seedSource = setup::SeedSetting::Source::ProgramStart;
    std::uint64_t seed = 0;
    std::string subject;
    // Volumes not as set up that the recording could not show: each is a finding.
    std::vector<ServerVolume> unseenVolumes;
};

// Runs the experiment of `options.parameterFile` as the program's first run after its start
// does, on `backend`'s player, pause and output control, with answers given by rule, while
// recording the monitor of the output it plays to; then finds every sound in the recording.
// Relative sound names are read against the parameter file's folder, as the program does;
// the working directory is set back afterwards. The run's records go to a temporary file,
// removed afterwards. Blocks for the whole run. Throws CannotVerify or RunFailed.
VerificationResult verifyExperiment(const VerifyOptions& options, media::SoundBackend& backend);

} // namespace sonmira::verify
