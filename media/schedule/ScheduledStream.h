// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/schedule/FrameRenderer.h"
#include "media/schedule/StreamFormat.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace sonmira::media {

// What PairScheduler needs of an output stream, whatever its library: the renderer its
// callback runs, the output's figures, the moment a frame is heard, and a wait that the
// callback ends. Members for the thread that plays; they throw nothing.
class ScheduledStream {
public:
    using Clock = FrameRenderer::Clock;

    virtual ~ScheduledStream() = default;

    virtual const StreamFormat& format() const = 0;
    virtual FrameRenderer& renderer() = 0;
    virtual const FrameRenderer& renderer() const = 0;
    // Largest callback buffer while starting, in frames.
    virtual std::int64_t period() const = 0;
    // Frames between the one rendered and the one heard, fixed when the stream opened.
    virtual std::int64_t latencyFrames() const = 0;
    // The moment `frame` is heard, on one tie for all frames of a pair.
    virtual Clock::time_point heardAt(std::int64_t frame) const = 0;
    // Whether heardAt() comes from the output's own timestamps rather than from the moments
    // its callbacks ran.
    virtual bool timestamped() const = 0;
    // False once the stream has stopped by itself (a device error).
    virtual bool active() const = 0;
    virtual Clock::time_point now() const = 0;
    // Blocks until `done()` holds, checking it after every callback and once the stream
    // stops; false when `deadline` came first (then done() was checked once more).
    virtual bool waitFor(const std::function<bool()>& done, Clock::time_point deadline) = 0;
};

} // namespace sonmira::media
