// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio/OutputStream.h"

#include "media/placement/SoundPlacement.h"
#include "media/portaudio/OutputDevice.h"
#include "media/portaudio/PortAudioLibrary.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <limits>

namespace sonmira::media {

namespace {

// Enough callbacks for PortAudio's initial burst that fills the device buffer to be over.
constexpr std::uint64_t kStartCallbacks = 10;

// Maps the sounds' sample type to PortAudio's; a value outside the enumeration falls through to
// paInt16.
PaSampleFormat paFormat(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return paInt16;
    case SampleFormat::Int32:
        return paInt32;
    case SampleFormat::Float32:
        return paFloat32;
    }
    return paInt16;
}

std::string paReason(PaError error) {
    // PortAudio's own text for a host error says only that one happened, so the host's message is
    // preferred when it gave a non-empty one.
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info != nullptr && info->errorText != nullptr && *info->errorText != '\0')
            return info->errorText;
    }
    return Pa_GetErrorText(error);
}

} // namespace

// The renderer gets the rate and the size of one frame: bytes per sample times channels.
OutputStream::OutputStream([[maybe_unused]] const PortAudioLibrary& library,
                           const StreamFormat& format, double suggestedLatency,
                           Clock::duration startLimit, const std::string& alsaDevice)
    : m_format(format), m_renderer(format.rate, bytesPerSample(format.sampleFormat) *
                                                    static_cast<std::size_t>(format.channels)) {
    PaStreamParameters parameters{};
    OutputDevice device(alsaDevice);
    // Asked before PortAudio opens it: a hardware device may be opened once only.
    m_ownTimestamps = device.timestampsOwn();
    if (!device.aim(parameters))
        throw OutputError("no sound output is available: the system has no output device" +
                          alsaSaid(defaultDeviceProblem()));
    parameters.channelCount = format.channels;
    parameters.sampleFormat = paFormat(format.sampleFormat);
    parameters.suggestedLatency = suggestedLatency;
    PaStream* stream = nullptr;
    PaError opened = paNoError;
    // ALSA's reports while opening are kept so the error can quote them.
    const std::string alsaOnOpen = alsaMessagesDuring([&] {
        opened =
            Pa_OpenStream(&stream, nullptr, &parameters, format.rate, paFramesPerBufferUnspecified,
                          paClipOff | paDitherOff, &OutputStream::callback, this);
    });
    // These three errors mean the format itself is refused, not that the output is in trouble.
    if (opened == paInvalidChannelCount || opened == paInvalidSampleRate ||
        opened == paSampleFormatNotSupported)
        throw OutputError("the sound output cannot play " + describe(format) + " (" +
                          paReason(opened) + ")" + alsaSaid(alsaOnOpen));
    // Anything else is the output's own trouble, such as a sound server that just went away.
    if (opened != paNoError)
        throw OutputError("the sound output could not be opened for " + describe(format) + " (" +
                          paReason(opened) + ")" + alsaSaid(alsaOnOpen));
    // From here on the stream is open, but a throw from the constructor does not run the
    // destructor, so every failure below aborts and closes it itself.
    m_stream = stream;
    // A callback thread that other processes can hold up runs the device dry. Real-time
    // scheduling needs the privilege to; without it PortAudio keeps normal scheduling.
    if (device.isAlsa(parameters))
        PaAlsa_EnableRealtimeScheduling(stream, 1);
    // PortAudio reports the latency in seconds; e.g. 0.02 s at 48000 Hz gives 960 frames. Without
    // stream info it stays 0.
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream))
        m_latencyFrames =
            framesIn(std::chrono::nanoseconds(static_cast<std::int64_t>(info->outputLatency * 1e9)),
                     format.rate);

    // Lets a waiter notice a stream that stopped by itself, not only a callback.
    Pa_SetStreamFinishedCallback(stream, &OutputStream::finished);

    PaError started = paNoError;
    const std::string alsaOnStart = alsaMessagesDuring([&] { started = Pa_StartStream(stream); });
    if (started != paNoError) {
        Pa_CloseStream(stream);
        throw OutputError("no sound output is available: the output stream did not start (" +
                          paReason(started) + ")" + alsaSaid(alsaOnStart));
    }
    // True once kStartCallbacks callbacks have run or the stream stopped; false when startLimit
    // passes first.
    const bool steady =
        m_wake.waitFor([&] { return m_renderer.callbacks() >= kStartCallbacks || !active(); },
                       Clock::now() + startLimit);
    if (!steady || !active()) {
        Pa_AbortStream(stream);
        Pa_CloseStream(stream);
        throw OutputError("no sound output is available: the output device does not "
                          "take any samples");
    }
    // Read after the start-up burst, so the period is the largest buffer seen so far in steady
    // running.
    m_period = m_renderer.largestBuffer();
}

OutputStream::~OutputStream() {
    // Aborted rather than stopped, so frames still queued in the device are dropped.
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
}

bool OutputStream::active() const {
    return Pa_IsStreamActive(m_stream) == 1;
}

bool OutputStream::waitFor(const std::function<bool()>& done, Clock::time_point deadline) {
    return m_wake.waitFor(done, deadline);
}

bool OutputStream::timestamped() const {
    return m_timestamped.load(std::memory_order_acquire) > 0;
}

OutputStream::Clock::time_point OutputStream::heardAt(std::int64_t frame) const {
    const int rate = m_format.rate;
    // Above kTimestampEntries the ring has wrapped and every entry holds a value.
    const auto entries =
        std::min<std::uint64_t>(m_timestamped.load(std::memory_order_acquire), kTimestampEntries);
    // Without timestamps a frame is heard at the moment the renderer ties it to plus the latency
    // PortAudio reported.
    if (entries == 0)
        return m_renderer.timeOf(frame) +
               std::chrono::duration_cast<Clock::duration>(spanOf(m_latencyFrames, rate));
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (std::uint64_t i = 0; i < entries; ++i)
        earliest = std::min(earliest, m_heardOffsets[i].load(std::memory_order_relaxed));
    // Each offset is when frame 0 reaches the converter, so a frame adds its own span: an earliest
    // offset of 5 ms and frame 48000 at 48000 Hz give m_epoch + 1.005 s.
    return m_epoch + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::nanoseconds(earliest) + spanOf(frame, rate));
}

// Runs on PortAudio's callback thread: no allocation, no locks, no logging.
int OutputStream::callback(const void*, void* output, unsigned long frameCount,
                           const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                           void* self) {
    auto& stream = *static_cast<OutputStream*>(self);
    const Clock::time_point now = Clock::now();
    // Read before rendering, so it is this buffer's first frame.
    const std::int64_t start = stream.m_renderer.rendered();
    // currentTime 0: the device gives no timestamps. Only the distance from it to the
    // converter is used, so the clock ALSA stamps with does not matter.
    if (stream.m_ownTimestamps && timeInfo != nullptr && timeInfo->currentTime > 0 &&
        timeInfo->outputBufferDacTime >= timeInfo->currentTime) {
        const auto ahead = std::chrono::nanoseconds(static_cast<std::int64_t>(
            (timeInfo->outputBufferDacTime - timeInfo->currentTime) * 1e9));
        const auto sinceEpoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - stream.m_epoch);
        const std::uint64_t entry = stream.m_timestamped.load(std::memory_order_relaxed);
        stream.m_heardOffsets[entry % kTimestampEntries].store(
            (sinceEpoch + ahead - spanOf(start, stream.m_format.rate)).count(),
            std::memory_order_relaxed);
        // Released after the entry is written, so a reader that acquires the count sees every
        // entry below it.
        stream.m_timestamped.store(entry + 1, std::memory_order_release);
    }
    stream.m_renderer.render(static_cast<unsigned char*>(output),
                             static_cast<std::int64_t>(frameCount),
                             (statusFlags & paOutputUnderflow) != 0, now);
    // Every callback wakes the waiting thread, which then checks its condition again.
    stream.m_wake.signal();
    return paContinue;
}

void OutputStream::finished(void* self) {
    static_cast<OutputStream*>(self)->m_wake.signal();
}

} // namespace sonmira::media
