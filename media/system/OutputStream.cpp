// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/system/OutputStream.h"

#include "media/system/SoundPlacement.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace sonmira::media {

namespace {

// Enough callbacks for PortAudio's initial burst that fills the device buffer to be over.
constexpr std::uint64_t kStartCallbacks = 10;

// The closing return covers values outside the three listed cases.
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

// For host errors the host's own text is preferred when present and non-empty, since PortAudio's
// generic text for that code says little.
std::string paReason(PaError error) {
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info != nullptr && info->errorText != nullptr && *info->errorText != '\0')
            return info->errorText;
    }
    return Pa_GetErrorText(error);
}

} // namespace

std::string describe(const StreamFormat& format) {
    // Any format other than Int16 and Int32 reads "float": {44100, 2, Int32} gives "44100 Hz, 2
    // channels, 32-bit".
    const char* type = format.sampleFormat == SampleFormat::Int16   ? "16-bit"
                       : format.sampleFormat == SampleFormat::Int32 ? "32-bit"
                                                                    : "float";
    return std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel, " : " channels, ") + type;
}

OutputStream::OutputStream(const StreamFormat& format, double suggestedLatency,
                           Clock::duration startLimit)
    : m_format(format), m_bytesPerFrame(bytesPerSample(format.sampleFormat) *
                                        static_cast<std::size_t>(format.channels)) {
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice)
        throw OutputError("no sound output is available: the system has no output device");
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = format.channels;
    parameters.sampleFormat = paFormat(format.sampleFormat);
    parameters.suggestedLatency = suggestedLatency;
    PaStream* stream = nullptr;
    const PaError opened =
        Pa_OpenStream(&stream, nullptr, &parameters, format.rate, paFramesPerBufferUnspecified,
                      paClipOff | paDitherOff, &OutputStream::callback, this);
    // These three codes mean the device rejects this format, so the message says which format.
    if (opened == paInvalidChannelCount || opened == paInvalidSampleRate ||
        opened == paSampleFormatNotSupported)
        throw OutputError("the sound output cannot play " + describe(format) + " (" +
                          paReason(opened) + ")");
    // Anything else is the output's own trouble, such as a sound server that just went away.
    if (opened != paNoError)
        throw OutputError("the sound output could not be opened for " + describe(format) + " (" +
                          paReason(opened) + ")");
    // Stored before the wait below, because active() reads m_stream.
    m_stream = stream;
    // A callback thread that other processes can hold up runs the device dry. Real-time
    // scheduling needs the privilege to; without it PortAudio keeps normal scheduling.
    if (Pa_GetHostApiInfo(Pa_GetDeviceInfo(device)->hostApi)->type == paALSA)
        PaAlsa_EnableRealtimeScheduling(stream, 1);
    // Latency in seconds is turned into frames, for example 0.02 s at 48000 Hz is 960 frames.
    if (const PaStreamInfo* info = Pa_GetStreamInfo(stream))
        m_latencyFrames =
            framesIn(std::chrono::nanoseconds(static_cast<std::int64_t>(info->outputLatency * 1e9)),
                     format.rate);

    // Taken before the stream starts, so every callback's time since opening is measured from this
    // one moment.
    m_opened = Clock::now();
    if (const PaError started = Pa_StartStream(stream); started != paNoError) {
        Pa_CloseStream(stream);
        throw OutputError("no sound output is available: the output stream did not start (" +
                          paReason(started) + ")");
    }
    // The constructor waits for kStartCallbacks callbacks. If the limit passes or the stream stops
    // first, the stream is aborted and closed here, since a throwing constructor runs no
    // destructor.
    const Clock::time_point limit = Clock::now() + startLimit;
    while (m_callbacks.load(std::memory_order_acquire) < kStartCallbacks) {
        if (Clock::now() > limit || !active()) {
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
            throw OutputError("no sound output is available: the output device does not "
                              "take any samples");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The largest buffer seen during the start-up burst becomes the period.
    m_period = m_largestBuffer.load(std::memory_order_relaxed);
}

OutputStream::~OutputStream() {
    // Aborting drops whatever is still buffered instead of playing it out.
    Pa_AbortStream(m_stream);
    Pa_CloseStream(m_stream);
}

std::int64_t OutputStream::framesAt(Clock::time_point moment) const {
    // Only entries already written are read, at most kClockEntries. The smallest offset is the
    // callback least delayed by scheduling. With a 2 ms offset, a moment 22 ms after opening maps
    // to 20 ms, which is 960 frames at 48 kHz.
    const auto entries =
        std::min<std::uint64_t>(m_callbacks.load(std::memory_order_acquire), kClockEntries);
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (std::uint64_t i = 0; i < entries; ++i)
        earliest = std::min(earliest, m_clockOffsets[i].load(std::memory_order_relaxed));
    const auto sinceOpen = std::chrono::duration_cast<std::chrono::nanoseconds>(moment - m_opened);
    return framesIn(sinceOpen - std::chrono::nanoseconds(earliest), m_format.rate);
}

bool OutputStream::active() const {
    return Pa_IsStreamActive(m_stream) == 1;
}

int OutputStream::freeSlot() const {
    for (int i = 0; i < kSlots; ++i) {
        const int state = m_slots[i].state.load(std::memory_order_acquire);
        // Done slots are reusable too. The result is -1 while every slot is queued or playing.
        if (state == Free || state == Done)
            return i;
    }
    return -1;
}

void OutputStream::queue(int slot, const SoundFile& sound, std::int64_t first) {
    Slot& target = m_slots[slot];
    // The sequence numbers fix the order in which startQueued starts the sounds. The sound's data
    // is only pointed to, so it must outlive the slot until finished() reports true.
    target.sequence = m_queuedSequence++;
    target.data = static_cast<const unsigned char*>(sound.data());
    target.frames = sound.frames();
    target.requestedFirst = first;
    // Every field is written before this release store, so render's acquire load of Queued sees
    // them all.
    target.state.store(Queued, std::memory_order_release);
}

std::int64_t OutputStream::startDelay(int slot) const {
    const Slot& target = m_slots[slot];
    // Returns -1 while the sound has no first frame yet. After that it gives the frames its start
    // was pushed past the requested one.
    if (target.state.load(std::memory_order_acquire) < Playing)
        return -1;
    return target.first - target.requestedFirst;
}

bool OutputStream::finished(int slot) const {
    // Done means render has copied the last frame into a buffer, not that the sound was heard.
    return m_slots[slot].state.load(std::memory_order_acquire) == Done;
}

int OutputStream::callback(const void*, void* output, unsigned long frameCount,
                           const PaStreamCallbackTimeInfo*, unsigned long statusFlags, void* self) {
    static_cast<OutputStream*>(self)->render(static_cast<unsigned char*>(output),
                                             static_cast<std::int64_t>(frameCount),
                                             (statusFlags & paOutputUnderflow) != 0);
    // The stream never stops itself; an underflow is only counted.
    return paContinue;
}

// Runs on PortAudio's callback thread: no allocation, no locks, no logging.
void OutputStream::render(unsigned char* output, std::int64_t count, bool underflow) {
    // Only render stores these two, so its own relaxed reads are current.
    const std::int64_t start = m_rendered.load(std::memory_order_relaxed);
    const std::uint64_t callbackNumber = m_callbacks.load(std::memory_order_relaxed);
    const auto sinceOpen =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_opened);
    // Each callback stores its time since opening minus the time its rendered frames take. This
    // keeps a ring of the last kClockEntries offsets for framesAt.
    m_clockOffsets[callbackNumber % kClockEntries].store(
        (sinceOpen - spanOf(start, m_format.rate)).count(), std::memory_order_relaxed);
    if (underflow)
        m_underruns.fetch_add(1, std::memory_order_relaxed);
    if (count > m_largestBuffer.load(std::memory_order_relaxed))
        m_largestBuffer.store(count, std::memory_order_relaxed);

    // Sounds queued since the last callback get their first frame before copying, so they can
    // begin in this very buffer.
    startQueued(start);
    const std::int64_t end = start + count;
    // Silence fills every frame that no playing sound covers.
    std::memset(output, 0, static_cast<std::size_t>(count) * m_bytesPerFrame);
    for (Slot& slot : m_slots) {
        if (slot.state.load(std::memory_order_acquire) != Playing)
            continue;
        // This is the overlap of the sound with the buffer. For a sound at 1000 with 500 frames
        // and a buffer of 256 from 1200, frames 1200 to 1456 come from sound offset 200.
        const std::int64_t from = std::max(slot.first, start);
        const std::int64_t to = std::min(slot.first + slot.frames, end);
        if (from < to)
            std::memcpy(output + static_cast<std::size_t>(from - start) * m_bytesPerFrame,
                        slot.data + static_cast<std::size_t>(from - slot.first) * m_bytesPerFrame,
                        static_cast<std::size_t>(to - from) * m_bytesPerFrame);
        // A sound is Done once its last frame falls within this buffer. Its slot then becomes free
        // for freeSlot.
        if (slot.first + slot.frames <= end)
            slot.state.store(Done, std::memory_order_release);
    }
    m_rendered.store(end, std::memory_order_release);
    // Stored last with release, so a reader that sees this count also sees the offset and the
    // frames written for it.
    m_callbacks.store(callbackNumber + 1, std::memory_order_release);
}

// Fixes the first frame of every newly queued sound, in the order they were queued: never
// before frames already rendered (which would lose its head) nor inside the sound before it.
void OutputStream::startQueued(std::int64_t start) {
    // Passes repeat until none finds the next sequence number, so sounds start in queue order
    // whatever slots they occupy.
    for (bool found = true; found;) {
        found = false;
        for (Slot& slot : m_slots) {
            if (slot.state.load(std::memory_order_acquire) != Queued ||
                slot.sequence != m_nextSequence)
                continue;
            // The first frame is the latest of the requested frame, the buffer's start and the
            // previous sound's end. Requested 500, start 800 and busy until 1000 gives 1000.
            slot.first = std::max({slot.requestedFirst, start, m_busyUntil});
            m_busyUntil = slot.first + slot.frames;
            ++m_nextSequence;
            slot.state.store(Playing, std::memory_order_release);
            found = true;
        }
    }
}

} // namespace sonmira::media
