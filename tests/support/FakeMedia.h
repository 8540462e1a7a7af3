// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/Pause.h"
#include "media/Player.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sonmira::testing {

// Player and pause for tests: records "played NAME" and "paused N ms" into a log and
// advances a virtual clock instead of making sound or spending time. Every sound lasts
// `soundLength` unless set per name. It decodes nothing: a name fails only when it was
// marked with failOn(). Hooks run at a chosen virtual time so that tests can inject clicks
// "while a sound plays" or "during a pause". A pair's timing is read off that clock, which
// reads 0 when the fake is made, with no output latency.
class FakeMedia : public media::Player, public media::Pause {
public:
    using Ms = std::chrono::milliseconds;

    // How the n-th pair is heard, where it differs from the ideal output: the gap is
    // lengthened by `extraGap` (the clock moves on by as much after the pause, which is logged
    // as asked), and late, underruns and the first sound split by silence are reported as
    // given.
    struct PairScript {
        Ms extraGap{0};
        bool late = false;
        std::uint64_t underruns = 0;
        bool firstSplit = false;
    };

    void PlayStimulus(const std::string& name) override;
    // Logs the pair as its three steps, "played a", "paused N ms", "played b".
    media::PairTiming playPair(const std::string& first, std::uint32_t isiMs,
                               const std::string& second) override;
    void Delay(std::uint32_t ms) override;

    void failOn(const std::string& name, const std::string& message);
    void setLength(const std::string& name, Ms length) { m_lengths[name] = length; }
    // Runs `hook` the first time the virtual clock passes `at` (inside a sound or a pause).
    void at(Ms at, std::function<void()> hook);
    // Runs `hook` during the n-th call of PlayStimulus (from 0), after it was logged.
    void duringPlay(std::size_t n, std::function<void()> hook);
    // The n-th call of playPair (from 0) is heard as `script` says.
    void scriptPair(std::size_t n, PairScript script) { m_pairScripts[n] = script; }

    const std::vector<std::string>& log() const { return m_log; }
    std::vector<std::string> played() const;
    Ms now() const { return m_now; }
    Ms soundLength{300};
    int outputRate = 48000;

private:
    void advance(Ms by);

    std::vector<std::string> m_log;
    std::map<std::string, std::string> m_failures;
    std::map<std::string, Ms> m_lengths;
    std::multimap<Ms, std::function<void()>> m_timed;
    std::map<std::size_t, std::function<void()>> m_duringPlay;
    std::map<std::size_t, PairScript> m_pairScripts;
    std::size_t m_plays = 0;
    std::size_t m_pairs = 0;
    Ms m_now{0};
};

} // namespace sonmira::testing
