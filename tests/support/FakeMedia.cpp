// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeMedia.h"

namespace sonmira::testing {

namespace {

// A play error worded as the test scripted it.
class ScriptedPlayError : public media::PlayError {
public:
    // Keeps its own copy of the message so that what() returns exactly the scripted text.
    ScriptedPlayError(const std::string& name, const std::string& message)
        : PlayError(name, message), m_message(message) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace

void FakeMedia::PlayStimulus(const std::string& name) {
    // A scripted failure is thrown before logging, so the failed name is not logged, the clock
    // does not move, and the play does not count towards duringPlay.
    if (auto failure = m_failures.find(name); failure != m_failures.end())
        throw ScriptedPlayError(name, failure->second);
    m_log.push_back("played " + name);
    // The hook for the n-th successful play runs after the log line and before the clock advances
    // past the sound.
    if (auto hook = m_duringPlay.find(m_plays++); hook != m_duringPlay.end())
        hook->second();
    auto length = m_lengths.find(name);
    advance(length != m_lengths.end() ? length->second : soundLength);
}

media::PairTiming FakeMedia::playPair(const std::string& first, std::uint32_t isiMs,
                                      const std::string& second) {
    // Pairs are counted from 0; an unscripted pair is heard ideally.
    const auto script = m_pairScripts.find(m_pairs++);
    const PairScript heard = script != m_pairScripts.end() ? script->second : PairScript{};
    media::PairTiming timing;
    timing.rate = outputRate;
    timing.firstOnset = media::PairTiming::Clock::time_point(m_now);
    PlayStimulus(first);
    Delay(isiMs);
    advance(heard.extraGap);
    timing.secondOnset = media::PairTiming::Clock::time_point(m_now);
    PlayStimulus(second);
    timing.secondEnd = media::PairTiming::Clock::time_point(m_now);
    // Widened before the multiplication so a long gap cannot overflow 32 bits; 500 ms at 48000
    // gives 24000 frames.
    timing.isiFrames = static_cast<std::int64_t>(isiMs) * outputRate / 1000;
    // A 20 ms extraGap adds 960 frames at 48000, so 24000 becomes 24960.
    timing.gapFrames = timing.isiFrames + heard.extraGap.count() * outputRate / 1000;
    timing.late = heard.late;
    timing.underruns = heard.underruns;
    timing.firstSplit = heard.firstSplit;
    return timing;
}

// Advancing the clock lets hooks due inside the pause run.
void FakeMedia::Delay(std::uint32_t ms) {
    m_log.push_back("paused " + std::to_string(ms) + " ms");
    advance(Ms{ms});
}

void FakeMedia::failOn(const std::string& name, const std::string& message) {
    // A later call for the same name replaces the message.
    m_failures[name] = message;
}

void FakeMedia::at(Ms at, std::function<void()> hook) {
    // A multimap, so several hooks may share one time; they run in the order they were added.
    m_timed.emplace(at, std::move(hook));
}

void FakeMedia::duringPlay(std::size_t n, std::function<void()> hook) {
    m_duringPlay[n] = std::move(hook);
}

std::vector<std::string> FakeMedia::played() const {
    std::vector<std::string> names;
    for (const auto& line : m_log)
        if (line.starts_with("played "))
            names.push_back(line.substr(7));
    return names;
}

// Runs every hook due at or before the new time, earliest first. Each is taken out before it runs,
// so a hook may add hooks or advance the clock itself.
void FakeMedia::advance(Ms by) {
    m_now += by;
    while (!m_timed.empty() && m_timed.begin()->first <= m_now) {
        auto hook = std::move(m_timed.begin()->second);
        m_timed.erase(m_timed.begin());
        hook();
    }
}

} // namespace sonmira::testing
