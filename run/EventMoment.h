// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace sonmira::run {

// When an input event was made, on the monotonic clock. `stampMs` is the event's own time as
// the window system gave it: on X11 the server's millisecond clock, which Xorg and Xvfb keep
// as CLOCK_MONOTONIC, wrapping at 2^32 ms. It is taken when it lies between `earliest` and
// the moment the event was `delivered`; a zero stamp, or one from another clock, gives
// `delivered` instead, which is late by as long as the event waited in the queue.
std::chrono::steady_clock::time_point eventMoment(std::uint64_t stampMs,
                                                  std::chrono::steady_clock::time_point delivered,
                                                  std::chrono::steady_clock::time_point earliest);

} // namespace sonmira::run
