// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sonmira::media {

// The output an experiment was set up for, from its parameter file. Empty device: the
// system's default output; "alsa:PCM": that ALSA device, with no sound server; anything else:
// a sound server's sink by name.
struct OutputSettings {
    std::string device;
    std::optional<std::int32_t> volume; // whole percent, as the server's mixers show it
    std::optional<double> level;        // dB SPL of the calibration signal at that volume
    bool operator==(const OutputSettings&) const = default;
};

inline constexpr std::string_view kAlsaDevicePrefix = "alsa:";

// The output as it is, for the record of a run.
struct OutputFacts {
    std::string device;                        // the sink's name, or "alsa:PCM"
    std::optional<std::int32_t> volumePercent; // whole percent; none where it cannot be read
    bool operator==(const OutputFacts&) const = default;
};

// The output is not as the experiment needs it. The message says what was found, what was
// expected and how to put it right.
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sound server's side of the output: which device the player plays to, and whether the
// volumes between the samples and the listener are the ones the experiment was set up for.
// The program never changes a volume itself. All calls on the window thread; each blocks for
// a few round trips to the sound server (milliseconds).
class OutputControl {
public:
    virtual ~OutputControl() = default;

    // The player plays to `settings.device` from the next sound on. Throws OutputRefused when
    // no such output exists, naming it and listing the outputs that do.
    virtual void choose(const OutputSettings& settings) = 0;
    // choose(), and whether a run may start: the program's own stream in the server at
    // 100 % and not muted (now, or as the server will restore it when the stream opens), and
    // with `settings.volume` the output at that volume on every channel and not muted. Throws
    // OutputRefused when not. Keeps what it checked for changedSinceRun().
    virtual void checkBeforeRun(const OutputSettings& settings) = 0;
    // What changed since checkBeforeRun() passed, in words for the experimenter (a volume, a
    // mute, the output the stream plays to); nothing when all is as it was. Never throws: an
    // output that cannot be checked any more is a change.
    virtual std::optional<std::string> changedSinceRun() = 0;
    // Asked right after a trial's sounds: what changed while they played, so that a trial not
    // heard as set up is not kept as an answer. The same check as changedSinceRun(); never
    // throws.
    virtual std::optional<std::string> changedWhilePlaying() { return changedSinceRun(); }
    // The output the run checked by checkBeforeRun() plays to, and its volume; nothing when
    // that cannot be told (no sound server answers). Never throws.
    virtual std::optional<OutputFacts> facts() = 0;
};

} // namespace sonmira::media
