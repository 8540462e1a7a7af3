// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/ParameterFindings.h"

#include "setup/AsciiCase.h"
#include "setup/RecordSafeNames.h"
#include "setup/SessionKeys.h"
#include "tools/check/FindingText.h"

#include <optional>
#include <string_view>

namespace sonmira::check {
namespace {

using setup::equalIgnoringAsciiCase;

// A section named S gives "[S]", as the file writes it.
std::string sectionText(std::string_view section) {
    return "[" + std::string(section) + "]";
}

// Gathers the findings in one pass over the file. It holds references to the profile and the load
// result, so it must not outlive them, and it is used once through take(), which moves its
// findings out.
class Findings {
public:
    Findings(const setup::ProfileFile& profile, const setup::LoadResult& load)
        : m_profile(profile), m_params(load.params), m_problem(load.problem) {}

    // The order of these calls sets the order of the findings, and it is needed: checkKey fills
    // m_beyondCount and m_neverRead, which ignoredPairKeys reports only after every key has been
    // seen.
    std::vector<Finding> take() {
        pairCount();
        for (const std::string& section : m_profile.sections()) {
            for (const std::string& key : m_profile.keys(section)) {
                checkKey(section, key);
            }
        }
        ignoredPairKeys();
        emptyNames();
        unsafeNames();
        settings();
        return std::move(m_findings);
    }

private:
    void error(std::string text) { m_findings.push_back({Severity::Error, std::move(text)}); }
    void warning(std::string text) { m_findings.push_back({Severity::Warning, std::move(text)}); }

    void pairCount() {
        // A problem from loading takes the place of the no-pairs error, so at most one of the two
        // is given.
        if (m_problem) {
            error(*m_problem);
        } else if (m_params.NStimuli == 0) {
            error("no pairs: " + std::string(setup::kPairCountKey.key) + " under " +
                  sectionText(setup::kPairCountKey.section) +
                  " is missing or 0, so the program lists nothing and RUN TEST stays disabled");
        }
    }

    void checkKey(const std::string& section, const std::string& key) {
        // The practice block has the test's keys in a section of its own.
        if (equalIgnoringAsciiCase(section, setup::kPracticeSection)) {
            return;
        }
        // A key that matches a number key by name, ignoring ASCII case, is judged only as that key
        // and never as a pair key. A wrong section is reported in place of a bad value, so such a
        // key gets at most one warning.
        for (const setup::ParameterKey& known : setup::kNumberKeys) {
            if (!equalIgnoringAsciiCase(key, known.key)) {
                continue;
            }
            if (!equalIgnoringAsciiCase(section, known.section)) {
                warning("key " + inQuotes(key) + " under [" + section +
                        "] is not read: the program looks for it under " +
                        sectionText(known.section));
            } else if (!setup::parseProfileInteger(*m_profile.view(section, key))) {
                warning(std::string(known.key) + " = " + inQuotes(*m_profile.view(section, key)) +
                        " under [" + section + "] is not a number the program reads: it uses " +
                        std::to_string(known.fallback));
            }
            return;
        }
        // pairKeyName sorts the remaining keys; those it does not take for pair keys are left
        // alone.
        const setup::PairKeyName pair = setup::pairKeyName(key);
        if (pair.kind == setup::PairKeyKind::NotAPairKey) {
            return;
        }
        if (!equalIgnoringAsciiCase(section, setup::kPairSection)) {
            warning("key " + inQuotes(key) + " under [" + section +
                    "] is not read: pairs are read under " + sectionText(setup::kPairSection));
        } else if (pair.kind == setup::PairKeyKind::NeverRead) {
            m_neverRead.push_back(key);
        } else if (pair.number > static_cast<std::uint64_t>(m_params.NStimuli)) {
            m_beyondCount.push_back(key);
        }
    }

    void ignoredPairKeys() {
        // A refused count loads no pairs; every key would look beyond it.
        if (!m_beyondCount.empty() && !m_problem) {
            // Two keys beyond a count of 3 give "2 pair keys beyond ... = 3 will be ignored:"
            // followed by the short list of their names.
            warning(std::to_string(m_beyondCount.size()) + " pair key" +
                    (m_beyondCount.size() == 1 ? "" : "s") + " beyond " +
                    std::string(setup::kPairCountKey.key) + " = " +
                    std::to_string(m_params.NStimuli) +
                    " will be ignored: " + shortList(m_beyondCount));
        }
        if (!m_neverRead.empty()) {
            warning("pair keys numbered 0 or with a leading zero are never read: " +
                    shortList(m_neverRead));
        }
    }

    void emptyNames() {
        std::vector<std::int32_t> missingPairs;
        std::vector<std::string> missingKeys;
        for (const setup::Pdata& pair : m_params.Pairs) {
            // Pair indexes start at 0 while keys are numbered from 1, so Index 0 is looked up
            // under pairKey(1).
            const std::string key = setup::pairKey(pair.Index + 1);
            const auto value = m_profile.view(setup::kPairSection, key);
            // A loaded pair with no key in the file is gathered here, so that all such pairs share
            // one error instead of one each.
            if (!value) {
                missingPairs.push_back(pair.Index);
                missingKeys.push_back(key);
            } else if (pair.Stim1.empty() || pair.Stim2.empty()) {
                const std::string which = pair.Stim1.empty() && pair.Stim2.empty()
                                              ? "both names are"
                                          : pair.Stim1.empty() ? "Stim1 is"
                                                               : "Stim2 is";
                // A value without a comma suggests the two names were never separated, and the
                // error says so.
                const bool noComma = value->find(',') == std::string_view::npos;
                error(pairList({pair.Index}) + ": " + which + " empty (" + key + "=" +
                      std::string(*value) + (noComma ? ", which has no comma)" : ")"));
            }
        }
        if (!missingPairs.empty()) {
            error(pairList(missingPairs) + ": no key " + shortList(missingKeys) + " under " +
                  sectionText(setup::kPairSection) + ", so both names are empty");
        }
    }

    // The program refuses to start a run with such a name; say so before the subject comes.
    void unsafeNames() {
        for (const setup::UnsafeName& name : setup::unsafePairNames(m_params.Pairs))
            error(setup::unsafeNameText(name));
    }

    void settings() {
        // Repeats of 0 or below still pass loading; the warning says what a run then does.
        if (m_params.Repeats <= 0) {
            warning(std::string(setup::kRepeatsKey.key) + " = " + std::to_string(m_params.Repeats) +
                    ": a run writes its header and plays nothing");
        }
        if (m_params.Isi < 0) {
            warning(std::string(setup::kIsiKey.key) + " = " + std::to_string(m_params.Isi) +
                    " is negative: the program pauses 0 ms between the two sounds");
        }
        // Any value other than 0 or 1 gets a warning; 0 turns feedback off deliberately and gets
        // none.
        if (m_params.Feedback != 0 && m_params.Feedback != 1) {
            warning(std::string(setup::kFeedbackKey.key) + " = " +
                    std::to_string(m_params.Feedback) +
                    ": only 1 turns feedback on, so the subject sees none");
        }
    }

    // These three refer into the caller's profile and load result. The findings and the two lists
    // of keys are owned by this object.
    const setup::ProfileFile& m_profile;
    const setup::TestParameters& m_params;
    const std::optional<std::string>& m_problem;
    std::vector<Finding> m_findings;
    std::vector<std::string> m_beyondCount;
    std::vector<std::string> m_neverRead;
};

} // namespace

std::vector<Finding> parameterFindings(const setup::ProfileFile& profile,
                                       const setup::LoadResult& load) {
    return Findings(profile, load).take();
}

} // namespace sonmira::check
