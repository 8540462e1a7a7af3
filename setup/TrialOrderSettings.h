// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonmira::setup {

// A key whose value is a word or a number rather than the signed 32-bit integer of the others.
struct WordKey {
    std::string_view section;
    std::string_view key;
};

// Where the random source starts for each run, and how each repetition is drawn. Both keys
// are opt-in: absent or empty, the source starts once at program start and runs on from run
// to run, so every first run after a start presents the same sequence.
inline constexpr WordKey kSeedKey{"Test", "seed"};
inline constexpr WordKey kOrderKey{"Test", "order"};
inline constexpr std::string_view kSeedFromSubject = "subject";
inline constexpr std::string_view kSeedFromClock = "clock";
inline constexpr std::string_view kOrderShuffle = "shuffle";
inline constexpr std::string_view kOrderNoDoublets = "nodoublets";

struct SeedSetting {
    enum class Source {
        ProgramStart, // the state set at program start, continued from run to run
        Number,       // every run starts from the state `number` gives
        Subject,      // every run starts from a state derived from the subject's name
        Clock,        // every run starts from a state taken from the clock at START TEST
    };
    Source source = Source::ProgramStart;
    std::uint64_t number = 0;

    bool operator==(const SeedSetting&) const = default;
};

enum class TrialOrder {
    Shuffle,    // every repetition a fresh shuffle
    NoDoublets, // redrawn while a repetition would open with the pair the one before ended on
};

struct TrialOrderSettings {
    SeedSetting seed;
    TrialOrder order = TrialOrder::Shuffle;

    bool operator==(const TrialOrderSettings&) const = default;
};

// A seed or order value the program cannot read. Carries the key, the value as written and
// why, so the run's refusal and the checker's finding say the same.
class TrialOrderSettingError : public std::runtime_error {
public:
    TrialOrderSettingError(const WordKey& key, std::string value, const std::string& reason);

    const WordKey& key() const { return m_key; }
    const std::string& value() const { return m_value; }

private:
    WordKey m_key;
    std::string m_value;
};

// The words match without regard to ASCII case, as key names do. A seed number is decimal,
// 0 to 2^64 - 1. Throw TrialOrderSettingError for anything else.
SeedSetting parseSeed(std::string_view value);
TrialOrder parseTrialOrder(std::string_view value);
TrialOrderSettings trialOrderSettings(const TestParameters& params);

} // namespace sonmira::setup
