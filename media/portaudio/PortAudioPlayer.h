// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"
#include "media/Player.h"
#include "media/placement/SoundPlacement.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sonmira::media {

class PortAudioLibrary;
class SoundFile;

// Plays sound files on a PortAudio output through ALSA (the default device unless told
// otherwise), sample-exact.
//
// One output stream stays open between sounds, rendering silence, and is reopened only when a
// file's rate, channel count or sample type differs from the last. Each sound is placed on
// the stream's frame clock (see SoundPlacement): the silence between two sounds is exactly
// the time between one call's return and the next call, whatever the output latency; and
// when a pause told to pauseBegins() came right after the first, exactly that pause's nominal
// length, however late the thread got to the next call (within the placement margin).
// PlayStimulus lasts the sound's length (less however late the previous call returned): it
// returns at the moment tied to the sound's last frame, which the listener hears a constant
// output latency later, before any later sound. The samples that reach the device are the file's:
// nothing is resampled, dithered or clipped.
//
// Construction does no sound work and never throws, so a program starts without a sound
// device; the first PlayStimulus then fails saying why, and later calls try again.
class PortAudioPlayer : public Player, public PauseListener {
public:
    struct Options {
        // 60 ms: through a PulseAudio server with two busy processes on a 2-core machine, 40 and
        // 60 ms both ran without a gap of silence inserted; with builds running besides (load
        // 7-9) 40-80 ms let the server run out of samples. 60 ms keeps some of that headroom.
        double suggestedLatency = 0.060;
        SoundPlacement::Limits placement;
        // How long the output may take no samples before playback counts as failed.
        std::chrono::milliseconds stallLimit{2000};
        // The ALSA device to play to (see alsaDeviceFor()); empty: ALSA's default device.
        std::string alsaDevice;
    };

    struct Counters {
        std::uint64_t sounds = 0;         // sounds played to their end
        std::uint64_t paused = 0;         // placed the nominal pause after the sound before
        std::uint64_t late = 0;           // started later than their placement (machine stalled)
        std::uint64_t resynchronised = 0; // placed afresh: the output drifted from the clock
        std::uint64_t underruns = 0;      // callbacks the device ran dry before (all streams)
        std::uint64_t streamsOpened = 0;
    };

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

    // Plays to the ALSA device `alsaDevice` from the next sound on; an output open on another
    // device is closed once its last sound has played out. Never throws.
    void playTo(const std::string& alsaDevice);

    // A pause of `ms` begins on the calling thread (see SpinPause). Right after a sound it
    // fixes where the next sound starts: `ms` after that sound's end, to the frame.
    void pauseBegins(std::uint32_t ms) override;
    // The calling thread did something else between two sounds (handled window input): the
    // next sound is placed by the time that really passed. Cheap enough to call on every
    // turn of an event loop.
    void interrupted();

    Counters counters() const;

private:
    class Output;

    void play(SoundFile sound, const std::string& name, std::chrono::steady_clock::time_point call);

    Options m_options;
    std::unique_ptr<PortAudioLibrary> m_library;
    std::unique_ptr<Output> m_output;
    Counters m_counters;
};

} // namespace sonmira::media
