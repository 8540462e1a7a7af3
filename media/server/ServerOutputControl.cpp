// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/server/ServerOutputControl.h"

#include "media/server/OutputChecks.h"
#include "media/server/PulseServer.h"

#include <memory>
#include <stdexcept>

namespace sonmira::media::server {

namespace {

// The server's state, or nothing when no server answers.
std::optional<ServerState> readServer() {
    const std::unique_ptr<PulseServer> server = PulseServer::connect();
    if (!server)
        return std::nullopt;
    return server->read(ownRestoreKey());
}

const ServerState* orNull(const std::optional<ServerState>& state) {
    return state ? &*state : nullptr;
}

} // namespace

ServerOutputControl::ServerOutputControl(std::function<void(const std::string&)> playTo)
    : m_playTo(std::move(playTo)) {}

void ServerOutputControl::choose(const OutputSettings& settings) {
    // Nothing to look up for the default output or an ALSA device: the player finds out.
    if (!settings.device.empty() && !isAlsaDevice(settings.device)) {
        std::optional<ServerState> state;
        try {
            state = readServer();
        } catch (const std::runtime_error& error) {
            throw OutputRefused(std::string("Cannot play to the output: ") + error.what());
        }
        if (std::optional<std::string> missing = missingOutput(settings, orNull(state)))
            throw OutputRefused("Cannot play to the output: " + *missing);
    }
    m_playTo(settings.device);
}

void ServerOutputControl::checkBeforeRun(const OutputSettings& settings) {
    std::optional<ServerState> state;
    try {
        state = readServer();
    } catch (const std::runtime_error& error) {
        throw OutputRefused(std::string("Cannot start the test: ") + error.what());
    }
    if (std::optional<std::string> problem = runProblem(settings, orNull(state)))
        throw OutputRefused("Cannot start the test: " + *problem);
    m_playTo(settings.device);
    m_run = settings;
}

std::optional<std::string> ServerOutputControl::changedSinceRun() {
    try {
        return runProblem(m_run, orNull(readServer()));
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
}

} // namespace sonmira::media::server
