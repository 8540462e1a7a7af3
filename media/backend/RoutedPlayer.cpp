// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/RoutedPlayer.h"

#include "media/OutputControl.h"
#include "media/pipewire/PipeWireConnection.h"
#include "media/portaudio/OutputDevice.h"
#include "media/pulse/PulseConnection.h"

namespace sonmira::media {

namespace {

constexpr auto kServerAnswerLimit = std::chrono::seconds(2);

} // namespace

void RoutedPlayer::playTo(const std::string& device) {
    m_device = device;
    m_resolved = true;
    const bool server = !device.starts_with(kAlsaDevicePrefix) &&
                        pulse::PulseConnection::serverAnswers(kServerAnswerLimit);
    // PipeWire's own stream API where PipeWire serves: its PulseAudio service's timing
    // strays by milliseconds and it inserts silence unannounced (README, "The server route").
    const bool pipeWire = server && pipewire::PipeWireConnection::servesAudio(kServerAnswerLimit);
    m_route = pipeWire ? Route::PipeWire : server ? Route::Server : Route::PortAudio;
    // The other players let their last sound play out and close their streams.
    if (m_route != Route::PortAudio)
        m_portAudio.reopen();
    if (m_route != Route::Server)
        m_server.close();
    if (m_route != Route::PipeWire)
        m_pipeWire.close();
    if (m_route == Route::PipeWire)
        m_pipeWire.playTo(device);
    else if (server)
        m_server.playTo(device);
    else
        m_portAudio.playTo(alsaDeviceFor(device));
}

void RoutedPlayer::reopen() {
    m_portAudio.reopen();
    m_server.close();
    m_pipeWire.close();
}

RoutedPlayer::Route RoutedPlayer::route() {
    if (!m_resolved)
        playTo(m_device);
    return m_route;
}

Player& RoutedPlayer::current() {
    if (route() == Route::Server)
        return m_server;
    if (m_route == Route::PipeWire)
        return m_pipeWire;
    return m_portAudio;
}

void RoutedPlayer::PlayStimulus(const std::string& name) {
    current().PlayStimulus(name);
}

PairTiming RoutedPlayer::playPair(const std::string& first, std::uint32_t isiMs,
                                  const std::string& second) {
    return current().playPair(first, isiMs, second);
}

} // namespace sonmira::media
