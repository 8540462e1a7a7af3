// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/OutputControl.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonmira::testing {

// Output control for tests: logs "chose DEVICE", "checked before the run", "checked before
// trial N" (N counting the checks from 0) and "checked after trial N" (after the sounds of the
// trial last checked before), refuses or reports a change when told to, tells the other
// streams it is told of, and counts the runs ended. It reads no sound server, aims no player
// and mutes nothing.
class FakeOutput : public media::OutputControl {
public:
    void choose(const media::OutputSettings& settings) override;
    void checkBeforeRun(const media::OutputSettings& settings) override;
    std::optional<std::string> changedSinceRun() override;
    std::optional<std::string> changedWhilePlaying() override;
    // What tellFacts() set; nothing, as for an output that cannot tell, until then.
    std::optional<media::OutputFacts> facts() override { return m_facts; }
    // What othersDuring() set for the trial last checked.
    std::vector<std::string> othersPlayed() override;
    void endRun() override { ++m_runsEnded; }

    void tellFacts(media::OutputFacts facts) { m_facts = std::move(facts); }

    // Every later choose() and checkBeforeRun() throws OutputRefused(message).
    void refuse(std::string message) { m_refusal = std::move(message); }
    // The check before trial `n` (from 0) reports `what` as changed.
    void changeBefore(std::size_t n, std::string what) { m_changes[n] = std::move(what); }
    // The check after trial `n`'s sounds reports `what` as changed while they played.
    void changeDuring(std::size_t n, std::string what) { m_changesDuring[n] = std::move(what); }
    // Other programs' streams played during trial `n` (from 0).
    void othersDuring(std::size_t n, std::vector<std::string> names) {
        m_others[n] = std::move(names);
    }
    int runsEnded() const { return m_runsEnded; }

    const std::vector<std::string>& log() const { return m_log; }
    const media::OutputSettings& checked() const { return m_checked; }

private:
    std::vector<std::string> m_log;
    std::optional<std::string> m_refusal;
    std::map<std::size_t, std::string> m_changes;
    std::map<std::size_t, std::string> m_changesDuring;
    std::map<std::size_t, std::vector<std::string>> m_others;
    int m_runsEnded = 0;
    std::size_t m_trialChecks = 0;
    media::OutputSettings m_checked;
    std::optional<media::OutputFacts> m_facts;
};

} // namespace sonmira::testing
