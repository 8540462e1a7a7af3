// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/RoutedPlayer.h"

#include "media/backend/OutputRoutes.h"

namespace sonmira::media {

// A kind outside the three named ones falls back to the PortAudio player, the same one the route
// chooses for ALSA devices.
Player& RoutedPlayer::playerFor(OutputRoute::Kind kind) {
    switch (kind) {
    case OutputRoute::Kind::Server:
        return m_server;
    case OutputRoute::Kind::PipeWire:
        return m_pipeWire;
    case OutputRoute::Kind::PortAudio:
        return m_portAudio;
    }
    return m_portAudio;
}

void RoutedPlayer::playTo(const OutputRoute& route) {
    m_route = route;
    // Each player is aimed at its own route's output or, when another route plays, lets its
    // last sound play out and closes its stream.
    if (route.kind == OutputRoute::Kind::Server)
        m_server.playTo(route.device);
    else
        m_server.close();
    if (route.kind == OutputRoute::Kind::PipeWire)
        m_pipeWire.playTo(route.device);
    else
        m_pipeWire.close();
    // PortAudio takes the ALSA device name with the prefix stripped; off its route it is told to
    // reopen, which closes its stream once its last sound has played out.
    if (route.kind == OutputRoute::Kind::PortAudio)
        m_portAudio.playTo(route.alsaDevice);
    else
        m_portAudio.reopen();
}

// Leaves m_route as it is, so the next sound opens a fresh stream on the same route.
void RoutedPlayer::reopen() {
    m_portAudio.reopen();
    m_server.close();
    m_pipeWire.close();
}

const OutputRoute& RoutedPlayer::route() {
    // Before any playTo() the default output (empty device name) is resolved here, which may block
    // up to two seconds asking for a sound server.
    if (!m_route)
        playTo(resolveOutputRoute({}));
    return *m_route;
}

void RoutedPlayer::PlayStimulus(const std::string& name) {
    // route() comes first, so that the very first sound resolves a route before a player is
    // picked.
    playerFor(route().kind).PlayStimulus(name);
}

PairTiming RoutedPlayer::playPair(const std::string& first, std::uint32_t isiMs,
                                  const std::string& second) {
    return playerFor(route().kind).playPair(first, isiMs, second);
}

} // namespace sonmira::media
