// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/ParameterFindings.h"

#include "setup/RecordSafeNames.h"
#include "tools/check/FindingText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace sonmira::check {
namespace {

struct KnownKey {
    std::string_view key;
    std::string_view section;
    std::int32_t fallback;
};

constexpr KnownKey kKnownKeys[] = {{"nStimuli", "nStim", 0},
                                   {"isi", "Test", 100},
                                   {"feedback", "Test", 0},
                                   {"repeats", "Test", 1}};
constexpr std::string_view kPairSection = "Stimuli";

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The number of a "pairN" key as written, or nothing for any other key.
std::optional<std::string_view> pairKeyDigits(std::string_view key) {
    if (key.size() <= 4 || !sameName(key.substr(0, 4), "pair")) {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(4);
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    return allDigits ? std::optional(digits) : std::nullopt;
}

class Findings {
public:
    Findings(const setup::ProfileFile& profile, const setup::LoadResult& load)
        : m_profile(profile), m_params(load.params), m_problem(load.problem) {}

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
        if (m_problem) {
            error(*m_problem);
        } else if (m_params.NStimuli == 0) {
            error("no pairs: nStimuli under [nStim] is missing or 0, so the program lists "
                  "nothing and RUN TEST stays disabled");
        }
    }

    void checkKey(const std::string& section, const std::string& key) {
        for (const KnownKey& known : kKnownKeys) {
            if (!sameName(key, known.key)) {
                continue;
            }
            if (!sameName(section, known.section)) {
                warning("key " + inQuotes(key) + " under [" + section +
                        "] is not read: the program looks for it under [" +
                        std::string(known.section) + "]");
            } else if (!setup::parseProfileInteger(*m_profile.value(section, key))) {
                warning(std::string(known.key) + " = " + inQuotes(*m_profile.value(section, key)) +
                        " under [" + section + "] is not a number the program reads: it uses " +
                        std::to_string(known.fallback));
            }
            return;
        }
        const auto digits = pairKeyDigits(key);
        if (!digits) {
            return;
        }
        if (!sameName(section, kPairSection)) {
            warning("key " + inQuotes(key) + " under [" + section +
                    "] is not read: pairs are read under [Stimuli]");
        } else if (digits->front() == '0') {
            m_neverRead.push_back(key);
        } else {
            std::int64_t number = 0;
            const auto [end, failed] =
                std::from_chars(digits->data(), digits->data() + digits->size(), number);
            if (failed != std::errc() || number > m_params.NStimuli) {
                m_beyondCount.push_back(key);
            }
        }
    }

    void ignoredPairKeys() {
        // A refused count loads no pairs; every key would look beyond it.
        if (!m_beyondCount.empty() && !m_problem) {
            warning(std::to_string(m_beyondCount.size()) + " pair key" +
                    (m_beyondCount.size() == 1 ? "" : "s") +
                    " beyond nStimuli = " + std::to_string(m_params.NStimuli) +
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
            const std::string key = "pair" + std::to_string(pair.Index + 1);
            const auto value = m_profile.value(kPairSection, key);
            if (!value) {
                missingPairs.push_back(pair.Index);
                missingKeys.push_back(key);
            } else if (pair.Stim1.empty() || pair.Stim2.empty()) {
                const std::string which = pair.Stim1.empty() && pair.Stim2.empty()
                                              ? "both names are"
                                          : pair.Stim1.empty() ? "Stim1 is"
                                                               : "Stim2 is";
                const bool noComma = value->find(',') == std::string::npos;
                error(pairList({pair.Index}) + ": " + which + " empty (" + key + "=" + *value +
                      (noComma ? ", which has no comma)" : ")"));
            }
        }
        if (!missingPairs.empty()) {
            error(pairList(missingPairs) + ": no key " + shortList(missingKeys) +
                  " under [Stimuli], so both names are empty");
        }
    }

    // The program refuses to start a run with such a name; say so before the subject comes.
    void unsafeNames() {
        for (const setup::UnsafeName& name : setup::unsafePairNames(m_params.Pairs))
            error(setup::unsafeNameText(name));
    }

    void settings() {
        if (m_params.Repeats <= 0) {
            warning("repeats = " + std::to_string(m_params.Repeats) +
                    ": a run writes its header and plays nothing");
        }
        if (m_params.Isi < 0) {
            warning("isi = " + std::to_string(m_params.Isi) +
                    " is negative: the program pauses 0 ms between the two sounds");
        }
        if (m_params.Feedback != 0 && m_params.Feedback != 1) {
            warning("feedback = " + std::to_string(m_params.Feedback) +
                    ": only 1 turns feedback on, so the subject sees none");
        }
    }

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
