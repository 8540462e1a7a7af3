// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ServerOutputControl.h"

#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"
#include "media/server/StreamProbe.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace sonmira::media::server {

namespace {

const ServerState* orNull(const std::optional<ServerState>& state) {
    return state ? &*state : nullptr;
}

} // namespace

ServerOutputControl::ServerOutputControl(
    std::function<void(const std::string&)> playTo,
    std::function<std::string(const std::string&)> alsaDeviceOf, std::function<void()> reopen)
    : m_playTo(std::move(playTo)), m_alsaDeviceOf(std::move(alsaDeviceOf)),
      m_reopen(std::move(reopen)) {}

std::optional<ServerState> ServerOutputControl::readServer(const OutputSettings& settings) const {
    const std::unique_ptr<PulseServer> server = PulseServer::connect();
    if (!server)
        return std::nullopt;
    ServerState state = server->read(ownRestoreKey());
    if (state.ownStreams.empty() && !isAlsaDevice(settings.device)) {
        const StreamProbe probe(m_alsaDeviceOf(settings.device));
        if (probe.opened()) {
            const ServerState probed = server->read(ownRestoreKey());
            if (!probed.ownStreams.empty()) {
                const OwnStream& stream = probed.ownStreams.front();
                state.restored = RestoredVolume{stream.restoreKey, stream.volume};
            }
        }
    }
    return state;
}

bool ServerOutputControl::reopenIfElsewhere(const OutputSettings& settings,
                                            const ServerState& state) {
    if (!m_reopen || settings.device.empty() || isAlsaDevice(settings.device) ||
        state.sink(settings.device) == nullptr)
        return false;
    const bool elsewhere =
        std::any_of(state.ownStreams.begin(), state.ownStreams.end(),
                    [&](const OwnStream& stream) { return stream.sink != settings.device; });
    if (elsewhere)
        m_reopen();
    return elsewhere;
}

void ServerOutputControl::choose(const OutputSettings& settings) {
    // Nothing to look up for the default output or an ALSA device: the player finds out.
    if (!settings.device.empty() && !isAlsaDevice(settings.device)) {
        std::optional<ServerState> state;
        try {
            state = readServer(settings);
        } catch (const std::runtime_error& error) {
            throw OutputRefused(std::string("Cannot play to the output: ") + error.what());
        }
        if (std::optional<std::string> missing = missingOutput(settings, orNull(state)))
            throw OutputRefused("Cannot play to the output: " + *missing);
        m_playTo(settings.device);
        reopenIfElsewhere(settings, *state);
        return;
    }
    m_playTo(settings.device);
}

void ServerOutputControl::checkBeforeRun(const OutputSettings& settings) {
    // First, so that a stream still open on an output chosen before is not taken for this
    // run's.
    m_playTo(settings.device);
    std::optional<ServerState> state;
    try {
        state = readServer(settings);
        if (state && reopenIfElsewhere(settings, *state))
            state = readServer(settings);
    } catch (const std::runtime_error& error) {
        throw OutputRefused(std::string("Cannot start the test: ") + error.what());
    }
    if (std::optional<std::string> problem = runProblem(settings, orNull(state)))
        throw OutputRefused("Cannot start the test: " + *problem);
    m_run = settings;
}

std::optional<std::string> ServerOutputControl::changedSinceRun() {
    try {
        return runChange(m_run, orNull(readServer(m_run)));
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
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
