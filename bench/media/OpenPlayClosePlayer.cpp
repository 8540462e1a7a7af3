// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenPlayClosePlayer.h"

#include "media/decoder/SoundFile.h"
#include "media/pause/SleepPause.h"

#include <portaudio.h>

#include <memory>
#include <utility>
#include <vector>

namespace sonmira::bench {

namespace {

// The switch has no default. A value outside the enum falls through to the last return and is
// played as 16-bit.
PaSampleFormat paFormat(media::SampleFormat format) {
    switch (format) {
    case media::SampleFormat::Int16:
        return paInt16;
    case media::SampleFormat::Int32:
        return paInt32;
    case media::SampleFormat::Float32:
        return paFloat32;
    }
    return paInt16;
}

// An underflow is counted by the caller rather than treated as an error. Any other failure throws,
// carrying the file's name.
void check(PaError error, const std::string& name) {
    if (error != paNoError && error != paOutputUnderflowed)
        throw media::PlayError(name, Pa_GetErrorText(error));
}

// Stopping before closing lets the buffered samples play out. As the stream's deleter, this also
// runs when a later step throws.
void closeStream(PaStream* stream) {
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
}

} // namespace

void OpenPlayClosePlayer::PlayStimulus(const std::string& name) {
    const media::SoundFile sound = media::SoundFile::read(name);
    PaStreamParameters parameters{};
    parameters.device = Pa_GetDefaultOutputDevice();
    parameters.channelCount = sound.channels();
    parameters.sampleFormat = paFormat(sound.sampleFormat());
    parameters.suggestedLatency = 0.040;
    PaStream* opened = nullptr;
    // Output only, in blocking mode with no callback. With clipping and dither off, the samples
    // pass through unaltered.
    check(Pa_OpenStream(&opened, nullptr, &parameters, sound.rate(), paFramesPerBufferUnspecified,
                        paClipOff | paDitherOff, nullptr, nullptr),
          name);
    const std::unique_ptr<PaStream, decltype(&closeStream)> stream(opened, &closeStream);
    const PaStreamInfo* info = Pa_GetStreamInfo(stream.get());
    // The tail is one output latency in frames, plus one frame. For example, 0.040 s at 48000 Hz
    // gives 1921 frames, which for 16-bit mono is 3842 zero bytes.
    const auto tail = static_cast<unsigned long>(info->outputLatency * sound.rate()) + 1;
    const std::vector<unsigned char> silence(tail * sound.bytesPerFrame());
    check(Pa_StartStream(stream.get()), name);
    // Two blocking writes in order, the sound and then the silence. Each write's underflow is
    // counted before it is checked.
    for (const auto& [data, frames] :
         {std::pair{sound.data(), sound.frames()},
          std::pair{static_cast<const void*>(silence.data()), static_cast<std::int64_t>(tail)}}) {
        const PaError written =
            Pa_WriteStream(stream.get(), data, static_cast<unsigned long>(frames));
        m_underruns += written == paOutputUnderflowed;
        check(written, name);
    }
}

media::PairTiming OpenPlayClosePlayer::playPair(const std::string& first, std::uint32_t isiMs,
                                                const std::string& second) {
    PlayStimulus(first);
    // The gap heard also holds closing the first stream and opening the second.
    media::SleepPause().Delay(isiMs);
    PlayStimulus(second);
    // Nothing here knows when a frame is heard.
    return {};
}

} // namespace sonmira::bench
