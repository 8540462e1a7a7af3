// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeOutput.h"

namespace sonmira::testing {

// The choice is logged even when it is refused.
void FakeOutput::choose(const media::OutputSettings& settings) {
    m_log.push_back("chose " + settings.device);
    if (m_refusal)
        throw media::OutputRefused(*m_refusal);
}

void FakeOutput::checkBeforeRun(const media::OutputSettings& settings) {
    m_log.push_back("checked before the run");
    if (m_refusal)
        throw media::OutputRefused(*m_refusal);
    // The settings are kept only when the check passes.
    m_checked = settings;
}

std::optional<std::string> FakeOutput::changedSinceRun() {
    // Counts before-trial checks from 0; the count identifies the trial for the other checks.
    const std::size_t n = m_trialChecks++;
    m_log.push_back("checked before trial " + std::to_string(n));
    const auto change = m_changes.find(n);
    if (change == m_changes.end())
        return std::nullopt;
    return change->second;
}

std::optional<std::string> FakeOutput::changedWhilePlaying() {
    // Refers to the trial of the latest before-trial check.
    const std::size_t n = m_trialChecks - 1;
    m_log.push_back("checked after trial " + std::to_string(n));
    const auto change = m_changesDuring.find(n);
    if (change == m_changesDuring.end())
        return std::nullopt;
    return change->second;
}

std::vector<std::string> FakeOutput::othersPlayed() {
    // No trial has been checked yet, so there are no other players to report.
    if (m_trialChecks == 0)
        return {};
    const auto others = m_others.find(m_trialChecks - 1);
    return others == m_others.end() ? std::vector<std::string>() : others->second;
}

} // namespace sonmira::testing
