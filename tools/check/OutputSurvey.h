// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/server/ServerState.h"

#include <optional>
#include <string>
#include <vector>

namespace sonmira::check {

// The output an experiment will play to, as the sound server shows it now.
struct OutputSurvey {
    media::OutputSettings settings; // the file's output section
    bool serverAnswered = false;
    std::optional<media::server::Sink> sink; // the named output, or the default
    // Everything the server told, with what it keeps for the program's stream (not this
    // tool's); nothing when no server answers.
    std::optional<media::server::ServerState> state;
    // Other programs' streams playing on that output now.
    std::vector<media::server::OtherStream> others = {};
};

// The program's file name, whose streams the server keeps volumes for.
inline constexpr const char* kProgramBinary = "sonmira";

// Asks the sound server the process's clients reach; opens no stream and changes nothing.
// A server that stops answering reads as none.
OutputSurvey surveyOutput(const media::OutputSettings& settings);

// The sound level of a sound whose RMS is `rmsDbfs`, played at the calibrated volume: the
// calibration signal (RMS 0.1 of full scale, -20 dBFS) measured `calibrationDbSpl` there.
double soundLevelDbSpl(double calibrationDbSpl, double rmsDbfs);

// Louder than this for longer sounds risks the subject's hearing over a session.
inline constexpr double kLoudLevelDbSpl = 85.0;

} // namespace sonmira::check
