// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/OutputRoutes.h"

#include "media/OutputControl.h"
#include "media/pipewire/PipeWireConnection.h"
#include "media/pulse/PulseConnection.h"

#include <chrono>

namespace sonmira::media {

namespace {

constexpr auto kServerAnswerLimit = std::chrono::seconds(2);

} // namespace

OutputRoute resolveOutputRoute(const std::string& device) {
    if (device.starts_with(kAlsaDevicePrefix))
        return {OutputRoute::Kind::PortAudio, device, device.substr(kAlsaDevicePrefix.size())};
    if (pulse::PulseConnection::serverAnswers(kServerAnswerLimit)) {
        // PipeWire's own stream API where PipeWire serves: its PulseAudio service's timing
        // strays by milliseconds and it inserts silence unannounced (README, "The server route").
        if (pipewire::PipeWireConnection::servesAudio(kServerAnswerLimit))
            return {OutputRoute::Kind::PipeWire, device, {}};
        return {OutputRoute::Kind::Server, device, {}};
    }
    return {OutputRoute::Kind::PortAudio, device, {}};
}

} // namespace sonmira::media
