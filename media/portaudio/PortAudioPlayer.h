// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/placement/SoundPlacement.h"
#include "media/schedule/PairScheduler.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace sonmira::media {

class PortAudioLibrary;
class SoundFile;
struct StreamNeeds;

// Plays sound files on a PortAudio output through ALSA (the default device unless told
// otherwise), sample-exact.
//
// One output stream stays open between sounds, rendering silence. It is reopened only when a
// sound's rate or channel count differs from the stream's, when its samples need a sample
// type the stream lacks (32-bit integer or float: see StreamNeeds.h), or when the stream has
// died (the sound server restarted, the device went away). Each sound is placed on the
// stream's frame clock (see SoundPlacement), so every first sound starts the same latency
// after its call. A pair is handed to the output whole before its first sound is heard: the
// second starts exactly the pause after the first's last frame, whatever the thread does
// meanwhile. The samples that reach the device are the file's: nothing is resampled,
// dithered or clipped.
//
// Construction does no sound work and never throws, so a program starts without a sound
// device; the first sound then fails saying why, and later calls try again.
class PortAudioPlayer : public Player {
public:
    struct Options {
        // Long enough that a sound server on a busy machine does not run out of samples between
        // two callbacks, short enough that a first sound is not kept waiting; bench-timing
        // prints how other values fare.
        double suggestedLatency = 0.060;
        SoundPlacement::Limits placement;
        // How long the output may take no samples before playback counts as failed.
        std::chrono::milliseconds stallLimit{2000};
        // The ALSA device to play to (see alsaDeviceFor()); empty: ALSA's default device.
        std::string alsaDevice;
    };

    using Counters = PairScheduler::Counters;

    PortAudioPlayer();
    explicit PortAudioPlayer(Options options);
    // Lets the last sound play out to the device before closing the output.
    ~PortAudioPlayer() override;
    PortAudioPlayer(const PortAudioPlayer&) = delete;
    PortAudioPlayer& operator=(const PortAudioPlayer&) = delete;

    // Decodes the whole file, then plays it and blocks until the moment tied to its last
    // frame. Throws PlayError `Cannot play "NAME": REASON` when the file cannot be decoded
    // (nothing is played), when no sound output is available, and when the output stops
    // taking samples while the sound plays (the output is then closed; the next call reopens
    // it).
    void PlayStimulus(const std::string& name) override;

    // Decodes both files, then hands both to the output, the second `isiMs` after the first's
    // last frame to the frame, and blocks until the moment tied to the second's last frame.
    // Two sounds that cannot share one stream (see whyApart() in StreamNeeds.h) play on one
    // stream each, the pause taken between them; PairTiming::apart then says why. Throws as
    // PlayStimulus; a file that cannot be decoded plays nothing of the pair. Returns the
    // frames the callback started each sound on, tied to the monotonic clock by ALSA's
    // timestamps where the device gives them, else by the earliest callbacks plus the
    // stream's output latency (see OutputStream::heardAt()).
    PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                        const std::string& second) override;

    // Plays to the ALSA device `alsaDevice` from the next sound on; an output open on another
    // device is closed once its last sound has played out. Never throws.
    void playTo(const std::string& alsaDevice);
    // Closes the open output once its last sound has played out, so that the next sound opens
    // one anew on the device as it is now. Never throws.
    void reopen();

    Counters counters() const;

private:
    class Output;
    using Heard = PairScheduler::Heard;

    // The open output when it is alive and carries `sounds` at `rate` and `channels`; else
    // a new one, `call` then moved to the moment it opened.
    Output& outputFor(std::initializer_list<StreamNeeds> sounds,
                      std::chrono::steady_clock::time_point& call);
    // Plays `sound` as a first sound, on the output open for it.
    Heard playOne(SoundFile sound, const std::string& name,
                  std::chrono::steady_clock::time_point call);
    PairTiming playApart(SoundFile first, const std::string& firstName, std::uint32_t isiMs,
                         SoundFile second, const std::string& secondName,
                         std::chrono::steady_clock::time_point call);
    // Closes the output and PortAudio after `error`, so that the next sound opens them anew.
    [[noreturn]] void fail(const std::string& name, const std::exception& error);

    Options m_options;
    std::unique_ptr<PortAudioLibrary> m_library;
    std::unique_ptr<Output> m_output;
    Counters m_counters;
};

} // namespace sonmira::media
