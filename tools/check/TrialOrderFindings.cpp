// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/TrialOrderFindings.h"

#include "setup/AsciiCase.h"
#include "setup/TrialOrderSettings.h"
#include "tools/check/FindingText.h"

namespace sonmira::check {

// The key name comes from kOrderKey and the value is shown as written. One pair reads "... with 1
// pair: no order can keep ...".
std::string noDoubletsUnkeptText(const setup::TestParameters& params) {
    const std::size_t pairs = params.Pairs.size();
    return std::string(setup::kOrderKey.key) + "=" + params.Order + " with " +
           std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") +
           ": no order can keep a repetition from opening with the pair the one before ended "
           "on; that needs two pairs or more";
}

std::vector<Finding> trialOrderFindings(const setup::ProfileFile& profile,
                                        const setup::TestParameters& params) {
    std::vector<Finding> findings;
    try {
        // The parsed seed is discarded: the call only tests whether the value can be read.
        setup::parseSeed(params.Seed);
    } catch (const setup::TrialOrderSettingError& error) {
        findings.push_back({Severity::Error, std::string(error.what()) + ": START TEST refuses"});
    }
    // A separate try lets an unreadable seed and an unreadable order both be reported. The pair
    // count is only tested once the order parses as NoDoublets.
    try {
        if (setup::parseTrialOrder(params.Order) == setup::TrialOrder::NoDoublets &&
            params.Pairs.size() < 2)
            findings.push_back({Severity::Warning, noDoubletsUnkeptText(params)});
    } catch (const setup::TrialOrderSettingError& error) {
        findings.push_back({Severity::Error, std::string(error.what()) + ": START TEST refuses"});
    }
    // Every key in every section is compared, ignoring ASCII case, with the seed and order key
    // names. A match under its own section gives nothing, and a match under any other section
    // gives one warning for each such key.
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
