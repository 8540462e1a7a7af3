// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/CalibrationSignal.h"

#include <sndfile.hh>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace sonmira::calibrate {

namespace {

// Writes interleaved `samples` as a float WAV file. The frame count is the sample count divided by
// channels, and a failed open or a short write throws with libsndfile's message.
void writeFloat(const std::string& path, int rate, int channels,
                const std::vector<double>& samples) {
    SndfileHandle file(path, SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate);
    const auto frames =
        static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if (file.error() != 0 || file.writef(samples.data(), frames) != frames)
        throw std::runtime_error("Cannot write \"" + path + "\": " + file.strError());
}

// Raised-cosine fade-in over the first kFadeInSeconds (or the whole, if shorter).
std::vector<double> fadedIn(std::vector<double> samples, int rate, int channels) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // The fade covers kFadeInSeconds of frames, or the whole signal if that is shorter. At 48000
    // Hz a 3-second file fades over 48000 frames, and a half-second one over all of its 24000.
    const auto fade = std::min(frames, static_cast<std::size_t>(kFadeInSeconds * rate));
    for (std::size_t frame = 0; frame < fade; ++frame) {
        // Gain rises along half a cosine from 0 at the first frame, reaching 0.5 at fade/2. Frames
        // after the fade keep a gain of 1.
        const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(frame) /
                                                 static_cast<double>(fade));
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
            samples[frame * static_cast<std::size_t>(channels) + c] *= gain;
    }
    // `samples` is taken by value, so the caller's vector is not touched. This is why `tone` stays
    // unfaded for the loop file.
    return samples;
}

} // namespace

LoopFiles writeTone(const std::string& folder, int rate) {
    // One second is `rate` samples. At an integer rate a 1000 Hz sine completes exactly 1000
    // cycles, so the last sample leads straight back into the first.
    std::vector<double> tone(static_cast<std::size_t>(rate));
    // A sine's RMS is its peak divided by sqrt 2, so an RMS of 0.1 needs a peak of about 0.1414.
    const double peak = kToneRms * std::numbers::sqrt2;
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = peak * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) /
                                  static_cast<double>(rate));
    LoopFiles files{folder + "/tone-first.wav", folder + "/tone.wav"};
    writeFloat(files.first, rate, 1, fadedIn(tone, rate, 1));
    writeFloat(files.loop, rate, 1, tone);
    return files;
}

LoopFiles writeSoundLoop(const std::string& folder, const std::string& path) {
    SndfileHandle file(path);
    if (file.error() != 0 || file.frames() <= 0)
        throw std::runtime_error("Cannot play \"" + path + "\": " +
                                 (file.error() != 0 ? file.strError() : "it holds no samples"));
    std::vector<double> samples(static_cast<std::size_t>(file.frames() * file.channels()));
    if (file.readf(samples.data(), file.frames()) != file.frames())
        throw std::runtime_error("Cannot play \"" + path + "\": it ends before its last sample");
    LoopFiles files{folder + "/sound-first.wav", folder + "/sound.wav"};
    // Both files keep the source's rate and channel count, because one stream must play them.
    writeFloat(files.first, file.samplerate(), file.channels(),
               fadedIn(samples, file.samplerate(), file.channels()));
    writeFloat(files.loop, file.samplerate(), file.channels(), samples);
    return files;
}

} // namespace sonmira::calibrate
