// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Player.h"
#include "media/portaudio/PortAudioLibrary.h"

#include <cstdint>
#include <string>

namespace sonmira::bench {

// The plain way to play a file, kept as the reference the sample-clock player is measured
// against: for every sound, open a blocking PortAudio stream in the file's format, write the
// samples, write one output latency of silence so that stopping does not cut the tail,
// stop and close. The pause between two sounds then also holds the time to open and close a
// stream and the output latency.
class OpenPlayClosePlayer : public media::Player {
public:
    void PlayStimulus(const std::string& name) override;
    // Three steps, as the plain way plays a pair: the first sound, the pause, the second.
    media::PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                               const std::string& second) override;
    std::uint64_t underruns() const { return m_underruns; }

private:
    media::PortAudioLibrary m_library;
    std::uint64_t m_underruns = 0;
};

} // namespace sonmira::bench
