// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/TrialOrderFindings.h"

#include "setup/AsciiCase.h"
#include "setup/TrialOrderSettings.h"
#include "tools/check/FindingText.h"

namespace sonmira::check {

std::vector<Finding> trialOrderFindings(const setup::ProfileFile& profile,
                                        const setup::TestParameters& params) {
    std::vector<Finding> findings;
    try {
        setup::parseSeed(params.Seed);
    } catch (const setup::TrialOrderSettingError& error) {
        findings.push_back({Severity::Error, std::string(error.what()) + ": START TEST refuses"});
    }
    try {
        setup::parseTrialOrder(params.Order);
    } catch (const setup::TrialOrderSettingError& error) {
        findings.push_back({Severity::Error, std::string(error.what()) + ": START TEST refuses"});
    }
    for (const std::string& section : profile.sections()) {
        for (const std::string& key : profile.keys(section)) {
            for (const setup::WordKey& known : {setup::kSeedKey, setup::kOrderKey}) {
                if (setup::equalIgnoringAsciiCase(key, known.key) &&
                    !setup::equalIgnoringAsciiCase(section, known.section))
                    findings.push_back(
                        {Severity::Warning, "key " + inQuotes(key) + " under [" + section +
                                                "] is not read: the program looks for it under [" +
                                                std::string(known.section) + "]"});
            }
        }
    }
    return findings;
}

} // namespace sonmira::check
