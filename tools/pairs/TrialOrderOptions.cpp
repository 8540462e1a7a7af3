// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/TrialOrderOptions.h"

#include "setup/TrialOrderSettings.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace sonmira::pairs {
namespace {

// This is the one seed word the tool handles itself. It becomes an empty seed, which parameterText
// leaves out of the file.
constexpr const char* kFixedSeed = "fixed";

} // namespace

void addTrialOrderOptions(CLI::App& app, TestSettings& settings) {
    // The callback runs only after the check below has passed, so the stored seed is either empty
    // or accepted by parseSeed.
    app.add_option_function<std::string>(
           "--seed",
           [&settings](const std::string& value) {
               settings.seed = value == kFixedSeed ? std::string() : value;
           },
           "where each run's trial order starts: \"subject\" (the default: each subject their "
           "own order, the same in every run), \"clock\" (a new one at every START TEST), a "
           "number N (the same for every run), or \"fixed\" (no seed key: the same orders "
           "after every program start)")
        ->option_text("subject|clock|fixed|N")
        ->check(
            [](const std::string& value) {
                // "fixed" never reaches the file, so it skips parseSeed. Any other value must pass
                // setup::parseSeed. An empty return means the value is valid; any other string is
                // CLI11's error message.
                if (value == kFixedSeed)
                    return std::string();
                try {
                    setup::parseSeed(value);
                } catch (const setup::TrialOrderSettingError&) {
                    return "\"" + value + "\" is not subject, clock, fixed or a number from 0 to " +
                           std::to_string(std::numeric_limits<std::uint64_t>::max());
                }
                return std::string();
            },
            "SEED");
    // With no --order the value stays empty and no key is written.
    app.add_option("--order", settings.order,
                   "\"nodoublets\": no pair twice in a row across repetitions; \"shuffle\": "
                   "every repetition shuffled on its own (the program's default)")
        ->option_text("shuffle|nodoublets")
        ->check(CLI::IsMember(
            {std::string(setup::kOrderShuffle), std::string(setup::kOrderNoDoublets)}));
}

} // namespace sonmira::pairs
