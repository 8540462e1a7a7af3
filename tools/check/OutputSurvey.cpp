// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/OutputSurvey.h"

#include "media/server/OtherStreams.h"
#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"

#include <stdexcept>

namespace sonmira::check {

// A runtime_error while connecting or reading is treated like no server: state stays empty,
// serverAnswered is false and no sink is looked up. The sink and the other streams are filled only
// when chosenSink finds one in the state.
OutputSurvey surveyOutput(const media::OutputSettings& settings) {
    OutputSurvey survey;
    survey.settings = settings;
    std::optional<media::server::ServerState> state;
    try {
        if (const auto server = media::server::PulseServer::connect())
            state = server->read(media::server::restoreKeyOf(kProgramBinary));
    } catch (const std::runtime_error&) {
        state.reset();
    }
    survey.serverAnswered = state.has_value();
    if (state)
        if (const media::server::Sink* sink = media::server::chosenSink(settings, *state)) {
            survey.sink = *sink;
            survey.others = media::server::playingOn(*state, sink->name);
        }
    survey.state = std::move(state);
    return survey;
}

double soundLevelDbSpl(double calibrationDbSpl, double rmsDbfs) {
    // The tone sits at -20 dBFS, so a sound at -20 dBFS plays at exactly the calibrated level, and
    // every 1 dB above that adds 1 dB SPL.
    return calibrationDbSpl + rmsDbfs + 20.0;
}

} // namespace sonmira::check
