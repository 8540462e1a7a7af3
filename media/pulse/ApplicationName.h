// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sonmira::media::pulse {

// The application name the program's streams go by in the sound server: the one ALSA's pulse
// plugin gives them ("ALSA plug-in [BINARY]"), under which the server keeps their volume.
std::string applicationName();

} // namespace sonmira::media::pulse
