// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/RoutedPlayer.h"

#include "media/OutputControl.h"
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
    m_route = server ? Route::Server : Route::PortAudio;
    // The other player lets its last sound play out and closes its stream.
    if (server) {
        m_portAudio.reopen();
        m_server.playTo(device);
    } else {
        m_server.close();
        m_portAudio.playTo(alsaDeviceFor(device));
    }
}

void RoutedPlayer::reopen() {
    m_portAudio.reopen();
    m_server.close();
}

RoutedPlayer::Route RoutedPlayer::route() {
    if (!m_resolved)
        playTo(m_device);
    return m_route;
}

Player& RoutedPlayer::current() {
    if (route() == Route::Server)
        return m_server;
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
