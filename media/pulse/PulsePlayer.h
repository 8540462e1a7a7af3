// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/pulse/PulseStream.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace sonmira::media {
struct StreamNeeds;
}

namespace sonmira::media::pulse {

// Plays sound files on a sink of the sound server through its own client library,
// sample-exact, with every onset from the server's timing.
//
// One stream per stream format stays open between sounds, fed silence, so the sink never
// suspends; it is reopened only for a sound of another rate, channel count or sample type (see
// StreamNeeds.h), after it failed, or when the server moved it off its sink. A pair is written
// as one stretch of frames: the first sound with the next frame the server asks for, the Isi
// as silence to the frame, the second sound. No thread need be on time between the two, and
// nothing is placed against the clock: the first sound waits only for what the server holds
// buffered (the target latency), and a pair is late only if its second sound could not start
// on its frame (see playPair). The onsets come from one timing report of the server per
// pair. Prints nothing: what happened comes back in PairTiming.
//
// Construction does no sound work and never throws; the first sound opens the stream.
class PulsePlayer : public Player {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // 40 ms: on a machine shared with builds (load 17-23 on 8 cores) and one busy process
        // per core besides, 20 ms ran dry in ~2 of 3 pairs, 40 ms in a few per hundred; the
        // first sound is heard ~24 ms after the call (bench-timing, README).
        Clock::duration targetLatency = std::chrono::milliseconds(40);
        // How long the server may ask for no samples before playback counts as failed.
        Clock::duration stallLimit = std::chrono::seconds(2);
        Clock::duration startLimit = std::chrono::seconds(5);
        std::string sink; // empty: the server's default sink
    };

    struct Counters {
        std::uint64_t sounds = 0;
        std::uint64_t streamsOpened = 0;
        std::uint64_t late = 0;          // pairs whose second sound started off its frame
        std::uint64_t underruns = 0;     // the server's underflow notices (all streams)
        std::uint64_t split = 0;         // sounds the output ran dry inside
        std::uint64_t gapsStretched = 0; // pair gaps the output ran dry inside
        std::uint64_t pairsApart = 0;    // pairs whose sounds could not share one stream
    };

    PulsePlayer();
    explicit PulsePlayer(Options options);
    // Lets the last sound play out before closing the stream.
    ~PulsePlayer() override;
    PulsePlayer(const PulsePlayer&) = delete;
    PulsePlayer& operator=(const PulsePlayer&) = delete;

    // Throws PlayError when the file cannot be decoded (nothing played), when no server
    // answers or the sink cannot take the sound, and when the stream fails while it plays.
    void PlayStimulus(const std::string& name) override;
    PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                        const std::string& second) override;

    // Plays to the sink `sink` (empty: the default) from the next sound on; a stream open on
    // another is closed once its last sound has played out. Never throws.
    void playTo(const std::string& sink);

    // Lets the last sound play out and closes the stream; the next sound opens one anew.
    // Never throws.
    void close() { closeStream(); }

    Counters counters() const;

private:
    struct Heard;

    PulseStream& streamFor(std::initializer_list<StreamNeeds> sounds);
    // Lets go of the sounds the stream has written; call before hold() of a call's sounds.
    void releaseWritten();
    // Keeps `sound` alive in a free slot until it is written; returns the slot.
    int hold(SoundFile sound);
    // Waits until every sound held has been written and lets them go.
    void writeOut();
    // Sleeps until `moment`, then checks that the stream is still there.
    void playOutUntil(Clock::time_point moment);
    Heard playOne(SoundFile sound);
    PairTiming playApart(SoundFile first, std::uint32_t isiMs, SoundFile second);
    void closeStream();
    [[noreturn]] void fail(const std::string& name, const std::exception& error);

    Options m_options;
    std::unique_ptr<PulseStream> m_stream;
    std::array<std::optional<SoundFile>, PulseStream::kSlots> m_held;
    Counters m_counters;
};

} // namespace sonmira::media::pulse
