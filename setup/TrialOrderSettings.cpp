// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/TrialOrderSettings.h"

#include "setup/AsciiCase.h"

#include <charconv>
#include <limits>
#include <utility>

namespace sonmira::setup {

namespace {

std::string quoted(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

// Gives, for example, "order=random under [Test] is neither \"shuffle\" nor \"nodoublets\"".
std::string errorText(const WordKey& key, const std::string& value, const std::string& reason) {
    return std::string(key.key) + "=" + value + " under [" + std::string(key.section) + "] " +
           reason;
}

} // namespace

TrialOrderSettingError::TrialOrderSettingError(const WordKey& key, std::string value,
                                               const std::string& reason)
    : std::runtime_error(errorText(key, value, reason)), m_key(key), m_value(std::move(value)) {}

SeedSetting parseSeed(std::string_view value) {
    // An empty value means the program-start state, which runs on from run to run.
    if (value.empty())
        return {};
    // The words are tried before the digits and match in any ASCII case, so "Clock" or "SUBJECT"
    // is read.
    if (equalIgnoringAsciiCase(value, kSeedFromSubject))
        return {SeedSetting::Source::Subject};
    if (equalIgnoringAsciiCase(value, kSeedFromClock))
        return {SeedSetting::Source::Clock};
    SeedSetting seed{SeedSetting::Source::Number};
    // from_chars alone would take a leading "-" and stop at the first character that is no digit.
    const bool digitsOnly =
        value.find_first_not_of("0123456789") == std::string_view::npos &&
        std::from_chars(value.data(), value.data() + value.size(), seed.number).ec == std::errc();
    if (!digitsOnly)
        throw TrialOrderSettingError(kSeedKey, std::string(value),
                                     "is not a decimal number from 0 to " +
                                         std::to_string(std::numeric_limits<std::uint64_t>::max()) +
                                         ", " + quoted(kSeedFromSubject) + " or " +
                                         quoted(kSeedFromClock));
    return seed;
}

TrialOrder parseTrialOrder(std::string_view value) {
    // An empty order means Shuffle, the same as absent.
    if (value.empty() || equalIgnoringAsciiCase(value, kOrderShuffle))
        return TrialOrder::Shuffle;
    if (equalIgnoringAsciiCase(value, kOrderNoDoublets))
        return TrialOrder::NoDoublets;
    throw TrialOrderSettingError(kOrderKey, std::string(value),
                                 "is neither " + quoted(kOrderShuffle) + " nor " +
                                     quoted(kOrderNoDoublets));
}

TrialOrderSettings trialOrderSettings(const TestParameters& params) {
    // A braced list is evaluated left to right, so a bad seed throws before the order is read, and
    // the error names the seed key.
    return {parseSeed(params.Seed), parseTrialOrder(params.Order)};
}

} // namespace sonmira::setup
