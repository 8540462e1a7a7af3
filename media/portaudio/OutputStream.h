// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/decoder/SoundFile.h"
#include "media/schedule/CallbackWake.h"
#include "media/schedule/FrameRenderer.h"
#include "media/schedule/ScheduledStream.h"
#include "media/schedule/StreamFormat.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct PaStreamCallbackTimeInfo;

namespace sonmira::media {

class PortAudioLibrary;

// One PortAudio output stream on an ALSA device (the default unless named), running in callback
// mode from open to close: the thin side of playing, what PairScheduler places sounds on. Its
// callback is a FrameRenderer: queued sounds at the frames they were queued for, silence
// everywhere else, and the frame count that sounds are placed on. Every callback, and the
// stream stopping by itself, wakes the thread that waits for it.
//
// Samples reach the device unchanged: the stream has the sounds' own rate and channel count,
// a sample type that holds their samples exactly, and clipping and dithering off. All member
// functions are for one thread (the one that plays); PortAudio must be initialised for the stream's
// whole life. Throws OutputError.
class OutputStream : public ScheduledStream {
public:
    static constexpr int kSlots = FrameRenderer::kSlots;

    // Opens and starts the stream, on the PortAudio that `library` keeps initialised, on the
    // ALSA device `alsaDevice` (empty: the default); returns once the callback runs steadily.
    // The errors name what ALSA reported.
    OutputStream(const PortAudioLibrary& library, const StreamFormat& format,
                 double suggestedLatency, Clock::duration startLimit,
                 const std::string& alsaDevice = {});
    // Stops at once: whatever has not been rendered yet is not heard.
    ~OutputStream() override;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const StreamFormat& format() const override { return m_format; }
    FrameRenderer& renderer() override { return m_renderer; }
    const FrameRenderer& renderer() const override { return m_renderer; }
    std::int64_t period() const override { return m_period; }
    std::int64_t latencyFrames() const override { return m_latencyFrames; }
    // From ALSA's own timestamps where the device gives them (a hardware device does; ALSA's
    // pulse plugin's are made up: see OutputDevice::timestampsOwn()); else from the callbacks'
    // moments plus the latency PortAudio reported when the stream opened.
    Clock::time_point heardAt(std::int64_t frame) const override;
    bool timestamped() const override;
    bool active() const override;
    Clock::time_point now() const override { return Clock::now(); }
    bool waitFor(const std::function<bool()>& done, Clock::time_point deadline) override;

    std::uint64_t underruns() const { return m_renderer.underruns(); }
    std::int64_t rendered() const { return m_renderer.rendered(); }
    int freeSlot() const { return m_renderer.freeSlot(); }
    // `sound` must stay alive and unchanged until the slot is finished or the stream is gone.
    void queue(int slot, const SoundFile& sound, std::int64_t first) {
        m_renderer.queue(slot, sound.data(), sound.frames(), first);
    }

private:
    static int callback(const void* input, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                        void* self);
    static void finished(void* self);

    StreamFormat m_format;
    FrameRenderer m_renderer;
    CallbackWake m_wake;
    void* m_stream = nullptr;
    std::int64_t m_period = 0;
    std::int64_t m_latencyFrames = 0;
    // The moments ALSA says frames reach the converter: per callback, that moment less the
    // time of the callback's first frame at the rate, in ns since m_epoch. Written by the
    // callback; the earliest is the tie (a late-measured moment is never early).
    static constexpr int kTimestampEntries = 128;
    Clock::time_point m_epoch = Clock::now();
    std::array<std::atomic<std::int64_t>, kTimestampEntries> m_heardOffsets{};
    std::atomic<std::uint64_t> m_timestamped{0};
    bool m_ownTimestamps = false; // fixed before the callback first runs
};

} // namespace sonmira::media
