// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"
#include "media/OutputRoute.h"
#include "media/backend/RouteFollower.h"
#include "media/server/ServerOutputControl.h"

namespace sonmira::media {

// The output as the program uses it: resolves the route of the experiment's device= once per
// choose() or checkBeforeRun() and hands it to the player, and runs the sound server's checks
// on the same output. The checks only report; this reopens the player when they find its
// stream played elsewhere. Window thread; throws as OutputControl says.
class RoutedOutput : public OutputControl {
public:
    explicit RoutedOutput(RouteFollower& player) : m_player(player) {}

    void choose(const OutputSettings& settings) override;
    void checkBeforeRun(const OutputSettings& settings) override;
    std::optional<std::string> changedSinceRun() override { return m_checks.changedSinceRun(); }
    std::optional<std::string> changedWhilePlaying() override {
        return m_checks.changedWhilePlaying();
    }
    std::vector<std::string> othersPlayed() override { return m_checks.othersPlayed(); }
    void endRun() override { m_checks.endRun(); }
    std::optional<OutputFacts> facts() override { return m_checks.facts(); }

    // The route last handed to the player; none before the first choose().
    const std::optional<OutputRoute>& route() const { return m_route; }

private:
    void follow(const OutputSettings& settings);

    RouteFollower& m_player;
    server::ServerOutputControl m_checks;
    std::optional<OutputRoute> m_route;
};

} // namespace sonmira::media
