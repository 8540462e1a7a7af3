// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/MediaError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::media {

// What a run does about other programs' streams playing on its output: refuses to start or
// go on while one plays, mutes each for the run (and unmutes it after), or lets them be.
enum class OtherStreams { Refuse, Mute, Allow };

// The output an experiment was set up for, from its parameter file. Empty device: the
// system's default output; "alsa:PCM": that ALSA device, with no sound server; anything else:
// a sound server's sink by name.
struct OutputSettings {
    std::string device;
    std::optional<std::int32_t> volume; // whole percent, as the server's mixers show it
    std::optional<double> level;        // dB SPL of the calibration signal at that volume
    std::optional<OtherStreams> others = std::nullopt; // none: as othersPolicy() gives
    bool operator==(const OutputSettings&) const = default;
};

// The policy a run follows: the one given, else Refuse for an experiment calibrated on its
// output (device or volume given), else Allow, so that a file without them runs as it did.
inline OtherStreams othersPolicy(const OutputSettings& settings) {
    if (settings.others)
        return *settings.others;
    return settings.device.empty() && !settings.volume ? OtherStreams::Allow : OtherStreams::Refuse;
}

inline constexpr std::string_view kAlsaDevicePrefix = "alsa:";

// The output as it is, for the record of a run.
struct OutputFacts {
    std::string device;                        // the sink's name, or "alsa:PCM"
    std::optional<std::int32_t> volumePercent; // whole percent; none where it cannot be read
    bool operator==(const OutputFacts&) const = default;
};

// The output is not as the experiment needs it. The message says what was found, what was
// expected and how to put it right.
class OutputRefused : public MediaError {
public:
    using MediaError::MediaError;
};

// The sound server's side of the output: which device the player plays to, and whether the
// volumes between the samples and the listener are the ones the experiment was set up for.
// The program never changes a volume itself; it only mutes other programs' streams for a
// run when told to (OtherStreams::Mute). All calls on the window thread; each blocks for
// a few round trips to the sound server (milliseconds).
class OutputControl {
public:
    virtual ~OutputControl() = default;

    // The player plays to `settings.device` from the next sound on. Throws OutputRefused when
    // no such output exists, naming it and listing the outputs that do.
    virtual void choose(const OutputSettings& settings) = 0;
    // choose(), and whether a run may start: the program's own stream in the server at
    // 100 % and not muted (now, or as the server will restore it when the stream opens), with
    // `settings.volume` the output at that volume on every channel and not muted, and with
    // OtherStreams::Refuse no other program's stream playing there. Throws OutputRefused when
    // not. Keeps what it checked for changedSinceRun(); with OtherStreams::Mute, mutes the
    // other streams on the output until endRun().
    virtual void checkBeforeRun(const OutputSettings& settings) = 0;
    // What changed since checkBeforeRun() passed, in words for the experimenter (a volume, a
    // mute, the output the stream plays to, a sound server that does not answer, with
    // OtherStreams::Refuse another program's stream that played there since the last call);
    // nothing when all is as it was. Never throws: an output that cannot be checked any more
    // is a change.
    virtual std::optional<std::string> changedSinceRun() = 0;
    // Asked right after a trial's sounds: what changed while they played, so that a trial not
    // heard as set up is not kept as an answer. The same check as changedSinceRun(); never
    // throws.
    virtual std::optional<std::string> changedWhilePlaying() { return changedSinceRun(); }
    // The application names of other programs' streams that played on the run's output since
    // the last changedSinceRun(), each once; none where that cannot be told. Never throws.
    virtual std::vector<std::string> othersPlayed() { return {}; }
    // The run is over, however it ended: unmutes exactly the streams checkBeforeRun() and
    // the run muted. Never throws.
    virtual void endRun() {}
    // The output the run checked by checkBeforeRun() plays to, and its volume; nothing when
    // that cannot be told (no sound server answers). Never throws.
    virtual std::optional<OutputFacts> facts() = 0;
};

} // namespace sonmira::media
