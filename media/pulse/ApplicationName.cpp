// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pulse/ApplicationName.h"

#include "media/server/PulseServer.h"

#include <string_view>

namespace sonmira::media::pulse {

std::string applicationName() {
    // The output checks own the key the server files the volume under; the name is its tail.
    constexpr std::string_view kByName = "sink-input-by-application-name:";
    std::string key = server::ownRestoreKey();
    if (key.starts_with(kByName))
        key.erase(0, kByName.size());
    return key;
}

} // namespace sonmira::media::pulse
