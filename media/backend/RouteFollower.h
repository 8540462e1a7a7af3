// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputRoute.h"

namespace sonmira::media {

// What plays along the route RoutedOutput resolves: the program's player. Window thread.
class RouteFollower {
public:
    virtual ~RouteFollower() = default;

    // Plays along `route` from the next sound on; a stream open elsewhere is closed once its
    // last sound has played out. Never throws.
    virtual void playTo(const OutputRoute& route) = 0;
    // Closes the open stream once its last sound has played out, so that the next sound opens
    // one anew on the output as it is now. Never throws.
    virtual void reopen() = 0;
};

} // namespace sonmira::media
