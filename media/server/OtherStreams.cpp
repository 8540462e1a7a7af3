// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/OtherStreams.h"

#include "media/server/OutputChecks.h"

namespace sonmira::media::server {

// Compares by sink name and keeps the server's order; corked streams are left out even when they
// are on the sink.
std::vector<OtherStream> playingOn(const ServerState& state, const std::string& sink) {
    std::vector<OtherStream> playing;
    for (const OtherStream& stream : state.otherStreams)
        if (stream.sink == sink && !stream.corked)
            playing.push_back(stream);
    return playing;
}

// An empty list gives an empty string; a stream with no known process id gets no "(process …)".
std::string streamNames(const std::vector<OtherStream>& streams) {
    std::string names;
    for (const OtherStream& stream : streams) {
        if (!names.empty())
            names += ", ";
        names += stream.application.empty() ? std::string("a program without a name")
                                            : "\"" + stream.application + "\"";
        if (!stream.processId.empty())
            names += " (process " + stream.processId + ")";
    }
    return names;
}

std::string othersText(const std::string& sink, const std::vector<OtherStream>& streams, bool now) {
    // Only known process ids go into the kill hint, which is left out when none is known.
    std::string kill;
    for (const OtherStream& stream : streams)
        if (!stream.processId.empty())
            kill += " " + stream.processId;
    // Singular only for exactly one stream, so an empty list reads as plural.
    const bool one = streams.size() == 1;
    return std::string(one ? "another program " : "other programs ") +
           (now ? (one ? "plays" : "play") : "played") + " on the output \"" + sink + "\" " +
           (now ? "" : "since the last check ") +
           "and would be heard with the experiment: " + streamNames(streams) + ". Close " +
           (one ? "that program" : "them") + " or pause what " + (one ? "it plays" : "they play") +
           (kill.empty() ? std::string() : " (or end it: kill" + kill + ")") +
           ", or give others=mute in [Output] to mute other programs for the run.";
}

// Nothing unless the policy refuses, a server sink is chosen (not an ALSA device or an unknown
// name) and at least one stream plays on it, as checked now.
std::optional<std::string> othersProblem(const OutputSettings& settings, const ServerState& state) {
    if (othersPolicy(settings) != OtherStreams::Refuse)
        return std::nullopt;
    const Sink* sink = chosenSink(settings, state);
    if (sink == nullptr)
        return std::nullopt;
    const std::vector<OtherStream> playing = playingOn(state, sink->name);
    if (playing.empty())
        return std::nullopt;
    return othersText(sink->name, playing, true);
}

} // namespace sonmira::media::server
