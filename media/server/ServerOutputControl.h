// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"

#include <functional>
#include <string>

namespace sonmira::media::server {

// OutputControl on the sound server the process's clients reach, read afresh at every call
// (a server that came or went is found). `playTo` hands the chosen device, as the parameter
// file names it, to the player.
class ServerOutputControl : public OutputControl {
public:
    explicit ServerOutputControl(std::function<void(const std::string& device)> playTo);

    void choose(const OutputSettings& settings) override;
    void checkBeforeRun(const OutputSettings& settings) override;
    std::optional<std::string> changedSinceRun() override;

private:
    std::function<void(const std::string&)> m_playTo;
    OutputSettings m_run;
};

} // namespace sonmira::media::server
