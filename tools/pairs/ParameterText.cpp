// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/ParameterText.h"

#include "setup/SessionKeys.h"

#include <string_view>

namespace sonmira::pairs {
namespace {

// Lines are "[section]" and "key=value"; values are copied unchanged with no quoting, so the names
// must already be readable.
void addSection(std::string& text, std::string_view section) {
    text += '[';
    text += section;
    text += "]\n";
}

void addValue(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
}

} // namespace

// isi, feedback, repeats, seed and order are written under one header taken from kIsiKey. If any
// of these keys moved to another section, this fails to compile instead of the key being written
// under the wrong header.
static_assert(setup::kFeedbackKey.section == setup::kIsiKey.section &&
                  setup::kRepeatsKey.section == setup::kIsiKey.section &&
                  setup::kSeedKey.section == setup::kIsiKey.section &&
                  setup::kOrderKey.section == setup::kIsiKey.section,
              "the test settings share one section");

std::string parameterText(const TestSettings& settings, const std::vector<setup::Pdata>& pairs) {
    using namespace setup;
    std::string text;
    addSection(text, kPairCountKey.section);
    addValue(text, kPairCountKey.key, std::to_string(pairs.size()));
    addSection(text, kIsiKey.section);
    addValue(text, kIsiKey.key, std::to_string(settings.isi));
    addValue(text, kFeedbackKey.key, std::to_string(settings.feedback));
    addValue(text, kRepeatsKey.key, std::to_string(settings.repeats));
    // An empty seed, which --seed fixed produces, leaves the key out.
    if (!settings.seed.empty())
        addValue(text, kSeedKey.key, settings.seed);
    if (!settings.order.empty())
        addValue(text, kOrderKey.key, settings.order);
    if (!settings.logFile.empty()) {
        addSection(text, kLogSection);
        addValue(text, kLogFileKey, settings.logFile);
    }
    if (!settings.instructions.empty() || settings.breakEvery > 0) {
        addSection(text, kSessionSection);
        if (!settings.instructions.empty())
            addValue(text, kInstructionsKey, settings.instructions);
        if (settings.breakEvery > 0)
            addValue(text, kBreakEveryKey, std::to_string(settings.breakEvery));
    }
    addSection(text, kPairSection);
    for (const Pdata& pair : pairs) {
        // Keys are 1-based: the pair with Index 0 is written under pairKey(1) as "stim1,stim2".
        addValue(text, pairKey(pair.Index + 1), pair.Stim1 + ',' + pair.Stim2);
    }
    // Practice pairs are also numbered from 0 by namedPairs, so their keys start again at 1 in
    // their own section.
    if (!settings.practice.empty()) {
        addSection(text, kPracticeSection);
        addValue(text, kPracticeCountKey, std::to_string(settings.practice.size()));
        for (const Pdata& pair : settings.practice)
            addValue(text, pairKey(pair.Index + 1), pair.Stim1 + ',' + pair.Stim2);
    }
    return text;
}

} // namespace sonmira::pairs
