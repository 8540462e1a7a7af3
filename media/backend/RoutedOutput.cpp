// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/backend/RoutedOutput.h"

#include "media/backend/OutputRoutes.h"

namespace sonmira::media {

void RoutedOutput::follow(const OutputSettings& settings) {
    m_route = resolveOutputRoute(settings.device);
    m_player.playTo(*m_route);
    if (m_checks.ownStreamElsewhere(settings))
        m_player.reopen();
}

void RoutedOutput::choose(const OutputSettings& settings) {
    // A missing output is refused before the player is aimed at it.
    m_checks.choose(settings);
    follow(settings);
}

void RoutedOutput::checkBeforeRun(const OutputSettings& settings) {
    // First, so that a stream still open on an output chosen before is not taken for this
    // run's.
    follow(settings);
    m_checks.checkBeforeRun(settings);
}

} // namespace sonmira::media
