// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ServerOutputControl.h"

#include "media/server/OtherStreams.h"
#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"
#include "media/server/StreamProbe.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace sonmira::media::server {

namespace {

// Points into `state` itself, so the pointer is valid only while that optional lives; null tells
// the check helpers that no server answered.
const ServerState* orNull(const std::optional<ServerState>& state) {
    return state ? &*state : nullptr;
}

// Appends each stream whose index is not yet in `into`, keeping first-seen order; a duplicate
// within `streams` is skipped too, since `into` grows as it goes.
void addOnce(std::vector<OtherStream>& into, const std::vector<OtherStream>& streams) {
    for (const OtherStream& stream : streams)
        if (std::none_of(into.begin(), into.end(),
                         [&](const OtherStream& s) { return s.index == stream.index; }))
            into.push_back(stream);
}

} // namespace

ServerOutputControl::ServerOutputControl() = default;

// endRun() catches its own std::runtime_error failures, so destruction does not throw on their
// account; streams it could not unmute are then left muted.
ServerOutputControl::~ServerOutputControl() {
    endRun();
}

// A new connection first unmutes what an earlier, dropped connection left muted; if that unmute
// throws, m_toUnmute keeps those streams for a later try.
PulseServer* ServerOutputControl::connection() {
    if (!m_server) {
        m_server = PulseServer::connect();
        if (m_server && !m_toUnmute.empty()) {
            m_server->unmute(m_toUnmute);
            m_toUnmute.clear();
        }
    }
    return m_server.get();
}

// The muted set is taken before the reset, so those streams stay in m_toUnmute and are not
// forgotten with the connection.
void ServerOutputControl::dropConnection() {
    if (m_server)
        m_toUnmute.merge(m_server->stopMuting());
    m_server.reset();
}

// After a ServerFailure the connection is of no more use, so it is dropped here and the next call
// connects anew.
std::optional<ServerState> ServerOutputControl::readServer(const OutputSettings& settings) {
    try {
        PulseServer* server = connection();
        if (server == nullptr)
            return std::nullopt;
        return readFrom(*server, settings);
    } catch (const ServerFailure&) {
        dropConnection();
        throw;
    }
}

std::optional<ServerState> ServerOutputControl::readFrom(PulseServer& server,
                                                         const OutputSettings& settings) const {
    ServerState state = server.read(ownRestoreKey());
    // With no stream of the program's open, a probe stream is opened on the chosen sink and the
    // server read again while it lives. Only the first own stream's restore key and volume are
    // kept from that read; everything else comes from the first read.
    if (state.ownStreams.empty() && !isAlsaDevice(settings.device)) {
        const StreamProbe probe(settings.device);
        if (probe.opened()) {
            const ServerState probed = server.read(ownRestoreKey());
            if (!probed.ownStreams.empty()) {
                const OwnStream& stream = probed.ownStreams.front();
                state.restored = RestoredVolume{stream.restoreKey, stream.volume};
            }
        }
    }
    return state;
}

// True only when the named sink exists and at least one own stream plays on a different sink; any
// std::runtime_error gives false.
bool ServerOutputControl::ownStreamElsewhere(const OutputSettings& settings) {
    if (settings.device.empty() || isAlsaDevice(settings.device))
        return false;
    std::optional<ServerState> state;
    try {
        state = readServer(settings);
    } catch (const std::runtime_error&) {
        return false;
    }
    if (!state || state->sink(settings.device) == nullptr)
        return false;
    return std::any_of(state->ownStreams.begin(), state->ownStreams.end(),
                       [&](const OwnStream& stream) { return stream.sink != settings.device; });
}

void ServerOutputControl::choose(const OutputSettings& settings) {
    // Nothing to look up for the default output or an ALSA device: the player finds out.
    if (settings.device.empty() || isAlsaDevice(settings.device))
        return;
    std::optional<ServerState> state;
    try {
        // Dropping first makes a server that appeared or vanished since the last call be found.
        dropConnection();
        state = readServer(settings);
    } catch (const std::runtime_error& error) {
        throw OutputRefused(std::string("Cannot play to the output: ") + error.what());
    }
    if (std::optional<std::string> missing = missingOutput(settings, orNull(state)))
        throw OutputRefused("Cannot play to the output: " + *missing);
}

void ServerOutputControl::checkBeforeRun(const OutputSettings& settings) {
    std::optional<ServerState> state;
    const Sink* sink = nullptr;
    try {
        // The run's own connection, watching from its first check on.
        dropConnection();
        state = readServer(settings);
        // A sink is only found when `state` holds a value, and readServer() returns one only after
        // connection() has set m_server, so the call below has a connection.
        sink = state && !isAlsaDevice(settings.device) ? chosenSink(settings, *state) : nullptr;
        if (sink != nullptr)
            m_server->watchOthers(sink->index, othersPolicy(settings) == OtherStreams::Mute);
    } catch (const std::runtime_error& error) {
        // watchOthers() may already have muted streams; endRun() unmutes them before the refusal
        // is thrown.
        endRun();
        throw OutputRefused(std::string("Cannot start the test: ") + error.what());
    }
    if (std::optional<std::string> problem = runProblem(settings, orNull(state))) {
        endRun();
        throw OutputRefused("Cannot start the test: " + *problem);
    }
    m_run = settings;
    // Lets runChange() tell a server that stopped answering from one that was never there.
    m_runOnServer = state.has_value();
    m_runSink = sink == nullptr ? std::string() : sink->name;
    m_sinceCheck.clear();
    m_atCheck.clear();
    if (m_server)
        m_server->takeSeenOthers();
}

std::optional<std::string> ServerOutputControl::changedSinceRun() {
    try {
        return runChange();
    } catch (const std::runtime_error& error) {
        return std::string(error.what()) + ".";
    }
}

// Example: with the Refuse policy and one other stream starting between two checks, that stream
// reaches m_sinceCheck and othersText() becomes the problem. Any earlier problem takes precedence
// over it. Each check then empties m_sinceCheck and replaces m_atCheck with what plays now.
std::optional<std::string> ServerOutputControl::runChange() {
    const std::optional<ServerState> state = readServer(m_run);
    if (!state && m_runOnServer)
        return std::string("the sound server does not answer; it did when the test started.");
    std::optional<std::string> problem = server::runChange(m_run, orNull(state));
    collectSeen();
    if (!problem && othersPolicy(m_run) == OtherStreams::Refuse && !m_sinceCheck.empty())
        problem = othersText(m_runSink, m_sinceCheck, false);
    m_sinceCheck.clear();
    m_atCheck =
        state && !m_runSink.empty() ? playingOn(*state, m_runSink) : std::vector<OtherStream>();
    return problem;
}

void ServerOutputControl::collectSeen() {
    if (m_server)
        addOnce(m_sinceCheck, m_server->takeSeenOthers());
}

// Joins the streams at the last check with those noted since, deduplicated by index, then keeps
// each application name once; two streams of one program give one name.
std::vector<std::string> ServerOutputControl::othersPlayed() {
    collectSeen();
    std::vector<OtherStream> played = m_atCheck;
    addOnce(played, m_sinceCheck);
    std::vector<std::string> names;
    for (const OtherStream& stream : played)
        if (std::find(names.begin(), names.end(), stream.application) == names.end())
            names.push_back(stream.application);
    return names;
}

// Muting stops before unmuting, so no stream is muted again afterwards. connection() may reconnect
// just to unmute.
void ServerOutputControl::endRun() {
    try {
        if (m_server)
            m_toUnmute.merge(m_server->stopMuting());
        if (!m_toUnmute.empty() && connection() != nullptr) {
            m_server->unmute(m_toUnmute);
            m_toUnmute.clear();
        }
    } catch (const std::runtime_error&) {
        // Kept for the next connection: a server that does not answer now may later.
        dropConnection();
    }
}

} // namespace sonmira::media::server

namespace sonmira::media::server {

std::optional<OutputFacts> ServerOutputControl::facts() {
    if (isAlsaDevice(m_run.device))
        return OutputFacts{m_run.device, std::nullopt};
    std::optional<ServerState> state;
    try {
        state = readServer(m_run);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    if (!state)
        return std::nullopt;
    // With a stream open, the sink it actually plays on is reported, even if the server moved it
    // away from the chosen one.
    const Sink* sink = state->ownStreams.empty() ? chosenSink(m_run, *state)
                                                 : state->sink(state->ownStreams.front().sink);
    if (sink == nullptr)
        return std::nullopt;
    OutputFacts facts{sink->name, std::nullopt};
    // The loudest channel: the level a listener can be exposed to.
    const std::vector<std::uint32_t>& channels = sink->volume.channels;
    if (!channels.empty())
        facts.volumePercent = percent(*std::max_element(channels.begin(), channels.end()));
    return facts;
}

} // namespace sonmira::media::server
