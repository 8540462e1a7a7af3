// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/pipewire/PipeWireStream.h"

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

namespace sonmira::media::pipewire {

// Plays sound files on a sink of a PipeWire server through PipeWire's own stream API,
// sample-exact, with every onset from the graph's clock.
//
// One stream per stream format stays open between sounds, fed silence, so the sink never
// suspends; it is reopened only for a sound of another rate, channel count or sample type (see
// StreamNeeds.h), after it failed, or when the session manager moved it off its sink. A pair
// is written as one stretch of frames: the first sound with the next buffer the graph asks
// for, the Isi as silence to the frame, the second sound. No thread need be on time between
// the two, and nothing is placed against the clock, so no sound is ever late: the first sound
// waits only for the next graph cycle. The onsets come from one tie of the stream's frames to
// the graph's clock per pair. Prints nothing: what happened comes back in PairTiming.
//
// Construction does no sound work and never throws; the first sound opens the stream.
class PipeWirePlayer : public Player {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // The graph quantum asked for (node.latency), in frames at the sounds' rate. 1024
        // (21.3 ms at 48 kHz): on a machine shared with builds, 256 ran dry in 2-18 pairs of
        // 48 even without added load, 512 in up to 3, 1024 in up to 1 with one busy process
        // per core; the first sound still waits at most one quantum (bench-timing, README).
        int latencyFrames = 1024;
        // How long the graph may ask for no samples before playback counts as failed.
        Clock::duration stallLimit = std::chrono::seconds(2);
        Clock::duration startLimit = std::chrono::seconds(5);
        std::string sink; // empty: the server's default sink
    };

    struct Counters {
        std::uint64_t sounds = 0;
        std::uint64_t streamsOpened = 0;
        std::uint64_t underruns = 0;     // cycles played without the stream (all streams)
        std::uint64_t split = 0;         // sounds the output ran dry inside
        std::uint64_t gapsStretched = 0; // pair gaps the output ran dry inside
        std::uint64_t pairsApart = 0;    // pairs whose sounds could not share one stream
    };

    PipeWirePlayer();
    explicit PipeWirePlayer(Options options);
    // Lets the last sound play out before closing the stream.
    ~PipeWirePlayer() override;
    PipeWirePlayer(const PipeWirePlayer&) = delete;
    PipeWirePlayer& operator=(const PipeWirePlayer&) = delete;

    // Throws PlayError when the file cannot be decoded (nothing played), when no PipeWire
    // server answers or the sink cannot take the sound, and when the stream fails while it
    // plays.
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

    PipeWireStream& streamFor(std::initializer_list<StreamNeeds> sounds);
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
    std::unique_ptr<PipeWireStream> m_stream;
    std::array<std::optional<SoundFile>, PipeWireStream::kSlots> m_held;
    Counters m_counters;
};

} // namespace sonmira::media::pipewire
