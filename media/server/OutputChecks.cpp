// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/OutputChecks.h"

#include "media/server/OtherStreams.h"

namespace sonmira::media::server {

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

std::string outputList(const ServerState& state) {
    // Starts with a space so it can follow a sentence; each sink goes on its own indented line
    // with its description.
    if (state.sinks.empty())
        return " The sound server has no outputs.";
    std::string list = " The outputs are:";
    for (const Sink& sink : state.sinks)
        list += "\n  " + sink.name + " (" + sink.description + ")";
    return list + ".";
}

std::string streamFix(const OwnStream& stream) {
    // The stream's server index is what the two pactl commands take.
    return " Set the program's stream (\"ALSA plug-in\" in the mixer's playback list) to 100 % and "
           "unmute it, e.g. pactl set-sink-input-volume " +
           std::to_string(stream.index) + " 100% and pactl set-sink-input-mute " +
           std::to_string(stream.index) + " 0.";
}

std::optional<std::string> ownStreamProblem(const ServerState& state) {
    // The first own stream whose volume does not pass unchanged is reported.
    for (const OwnStream& stream : state.ownStreams)
        if (!passesUnchanged(stream.volume))
            return "the program's own stream in the sound server is at " + describe(stream.volume) +
                   "; it must be at 100 % and not muted, or the samples heard are not the "
                   "files'." +
                   streamFix(stream);
    // The kept volume counts only while no own stream is open: an open stream's own volume already
    // shows what the server gave it.
    if (state.ownStreams.empty() && state.restored && !passesUnchanged(state.restored->volume))
        return "the sound server gives the program's stream " + describe(state.restored->volume) +
               " as it opens, a volume kept from an earlier session (under \"" +
               state.restored->key +
               "\"); it must be at 100 % and not muted, or the samples heard are not the "
               "files'. Play a pair with Play Example and set the program's stream to 100 % "
               "and unmuted in the mixer while it plays.";
    return std::nullopt;
}

} // namespace

bool isAlsaDevice(const std::string& device) {
    return device.starts_with(kAlsaDevicePrefix);
}

const Sink* chosenSink(const OutputSettings& settings, const ServerState& state) {
    if (isAlsaDevice(settings.device))
        return nullptr;
    // An empty device= means the server's default; a name the server lacks gives null through
    // state.sink().
    return state.sink(settings.device.empty() ? state.defaultSink : settings.device);
}

std::optional<std::string> missingOutput(const OutputSettings& settings, const ServerState* state) {
    // No device= and an ALSA device never count as missing, since neither is looked up among the
    // sinks.
    if (settings.device.empty() || isAlsaDevice(settings.device))
        return std::nullopt;
    if (state == nullptr)
        return "the output " + quoted(settings.device) +
               " that device= in [Output] names cannot be found: no sound server answers. "
               "Start the sound server, or name an ALSA device as alsa:PCM (e.g. alsa:hw:1,0).";
    if (state->sink(settings.device) != nullptr)
        return std::nullopt;
    return "the output " + quoted(settings.device) +
           " that device= in [Output] names does not exist." + outputList(*state);
}

// The checks run in a fixed order and the first that fails is returned: missing output, unreadable
// volume=, own stream volume, stream on the wrong sink, sink mute and volume, no default sink,
// other streams.
std::optional<std::string> runProblem(const OutputSettings& settings, const ServerState* state) {
    if (std::optional<std::string> missing = missingOutput(settings, state))
        return missing;
    const std::string expected =
        settings.volume ? std::to_string(*settings.volume) + " %" : std::string();
    // Without a server or with an ALSA device the output's volume cannot be read, so volume=
    // refuses; without volume= and without a server nothing more can be checked.
    if (state == nullptr || isAlsaDevice(settings.device)) {
        if (settings.volume)
            return "volume=" + std::to_string(*settings.volume) +
                   " in [Output] is to be checked, but the output's volume cannot be read: " +
                   (state == nullptr
                        ? std::string("no sound server answers")
                        : quoted(settings.device) + " is an ALSA device, played to without a sound "
                                                    "server") +
                   ". Set the level by its own mixer and remove volume= from the parameter "
                   "file, or play through the sound server.";
        if (state == nullptr)
            return std::nullopt;
    }
    // With an ALSA device only an own stream open on the server counts; the kept volume alone does
    // not refuse then.
    if (std::optional<std::string> own = ownStreamProblem(*state);
        own && (!isAlsaDevice(settings.device) || !state->ownStreams.empty()))
        return own;
    if (isAlsaDevice(settings.device))
        return std::nullopt;
    const Sink* sink = chosenSink(settings, *state);
    // With device= every own stream must play to that sink; without it, any sink is accepted.
    if (!settings.device.empty())
        for (const OwnStream& stream : state->ownStreams)
            if (stream.sink != settings.device)
                return "the program's stream plays to " + quoted(stream.sink) +
                       " instead of the output " + quoted(settings.device) +
                       " that device= in [Output] names: the output went away and came back, "
                       "or the stream was moved in the mixer.";
    // Mute is checked before the channels, and every channel must give exactly the volume: with
    // volume=80, channels at 80 % and 79 % refuse.
    if (settings.volume && sink != nullptr) {
        const std::string fix = " Set it back with pactl set-sink-volume " + sink->name + " " +
                                std::to_string(*settings.volume) +
                                "% (or the mixer), or calibrate again with sonmira-calibrate.";
        if (sink->volume.muted)
            return "the output " + quoted(sink->name) + " is muted (expected " + expected +
                   ", not muted). Unmute it." + fix;
        for (std::uint32_t channel : sink->volume.channels)
            if (percent(channel) != *settings.volume)
                return "the output " + quoted(sink->name) + " is at " + describe(sink->volume) +
                       " (expected " + expected + " on every channel, as volume= in [Output] " +
                       "gives)." + fix;
    }
    // missingOutput() has already refused a named output the server lacks, so a null sink here
    // means there is no default output.
    if (settings.volume && sink == nullptr)
        return "volume=" + std::to_string(*settings.volume) +
               " in [Output] is to be checked, but the sound server has no default output.";
    return othersProblem(settings, *state);
}

std::optional<std::string> runChange(const OutputSettings& settings, const ServerState* state) {
    // A named server output missing from the state is said to be gone; with an own stream open,
    // the first one's sink is where the server moved it.
    if (state != nullptr && !settings.device.empty() && !isAlsaDevice(settings.device) &&
        state->sink(settings.device) == nullptr) {
        std::string gone =
            "the output " + quoted(settings.device) + " that device= in [Output] names went away";
        if (!state->ownStreams.empty())
            return gone + "; the sound server moved the program's stream to " +
                   quoted(state->ownStreams.front().sink) + ".";
        return gone + "." + outputList(*state);
    }
    // Otherwise the same checks as before a run.
    return runProblem(settings, state);
}

} // namespace sonmira::media::server
