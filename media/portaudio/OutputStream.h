// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/schedule/FrameRenderer.h"
#include "media/schedule/StreamFormat.h"

#include <chrono>
#include <cstdint>
#include <string>

struct PaStreamCallbackTimeInfo;

namespace sonmira::media {

class PortAudioLibrary;

// One PortAudio output stream on an ALSA device (the default unless named), running in callback
// mode from open to close. Its callback is a FrameRenderer: queued sounds at the frames they were
// queued for, silence everywhere else, and the frame count that sounds are placed on.
//
// Samples reach the device unchanged: the stream has the sounds' own rate and channel count,
// a sample type that holds their samples exactly, and clipping and dithering off. All member
// functions are for one thread (the one that plays); PortAudio must be initialised for the stream's
// whole life. Throws OutputError.
class OutputStream {
public:
    using Clock = FrameRenderer::Clock;
    static constexpr int kSlots = FrameRenderer::kSlots;

    // Opens and starts the stream, on the PortAudio that `library` keeps initialised, on the
    // ALSA device `alsaDevice` (empty: the default); returns once the callback runs steadily.
    // The errors name what ALSA reported.
    OutputStream(const PortAudioLibrary& library, const StreamFormat& format,
                 double suggestedLatency, Clock::duration startLimit,
                 const std::string& alsaDevice = {});
    // Stops at once: whatever has not been rendered yet is not heard.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const StreamFormat& format() const { return m_format; }
    // Largest callback buffer while starting, in frames.
    std::int64_t period() const { return m_period; }
    std::int64_t latencyFrames() const { return m_latencyFrames; }

    std::int64_t rendered() const { return m_renderer.rendered(); }
    std::int64_t framesAt(Clock::time_point moment) const { return m_renderer.framesAt(moment); }
    Clock::time_point timeOf(std::int64_t frame) const { return m_renderer.timeOf(frame); }
    // False once PortAudio has stopped the stream by itself (a device error).
    bool active() const;
    std::uint64_t underruns() const { return m_renderer.underruns(); }

    int freeSlot() const { return m_renderer.freeSlot(); }
    // `sound` must stay alive and unchanged until finished(slot) or the stream is gone.
    void queue(int slot, const SoundFile& sound, std::int64_t first) {
        m_renderer.queue(slot, sound.data(), sound.frames(), first);
    }
    // `sound` starts `gap` frames after the end of the one queued before it (see
    // FrameRenderer::queueAfterPrevious); the same lifetime rule.
    void queueAfterPrevious(int slot, const SoundFile& sound, std::int64_t gap,
                            std::int64_t first) {
        m_renderer.queueAfterPrevious(slot, sound.data(), sound.frames(), gap, first);
    }
    std::int64_t startDelay(int slot) const { return m_renderer.startDelay(slot); }
    std::int64_t firstFrame(int slot) const { return m_renderer.firstFrame(slot); }
    bool finished(int slot) const { return m_renderer.finished(slot); }
    bool split(int slot) const { return m_renderer.split(slot); }
    bool gapStretched(int slot) const { return m_renderer.gapStretched(slot); }

private:
    static int callback(const void* input, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                        void* self);

    StreamFormat m_format;
    FrameRenderer m_renderer;
    void* m_stream = nullptr;
    std::int64_t m_period = 0;
    std::int64_t m_latencyFrames = 0;
};

} // namespace sonmira::media
