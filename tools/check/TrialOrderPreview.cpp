// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/TrialOrderPreview.h"

#include "run/RunOrder.h"
#include "setup/TrialOrderSettings.h"
#include "tools/check/TrialOrderFindings.h"

namespace sonmira::check {
namespace {

using Source = setup::SeedSetting::Source;

std::string quotedName(const std::string& name) {
    return "\"" + name + "\"";
}

// Returns one line for each seed source. The ProgramStart line has no key prefix, and the Subject
// line shows the seed run::subjectSeed derives from the name only when a subject is given.
std::string seedLine(const setup::TestParameters& params, const setup::TrialOrderSettings& settings,
                     const std::optional<std::string>& subject) {
    const std::string key = std::string(setup::kSeedKey.key) + "=" + params.Seed + ": ";
    switch (settings.seed.source) {
    case Source::ProgramStart:
        return "no seed: the same orders after every program start, each run drawing on from "
               "the one before";
    case Source::Number:
        return key + "every run starts from seed " + std::to_string(settings.seed.number) +
               ", the same order for every subject";
    case Source::Subject:
        if (!subject)
            return key + "each subject their own order, the same in every run (--subject NAME "
                         "shows a subject's seed)";
        return key + "each subject their own order, the same in every run; subject " +
               quotedName(*subject) + " starts from seed " +
               std::to_string(run::subjectSeed(*subject));
    case Source::Clock:
        return key + "a new order at every START TEST, from the clock";
    }
    // Reached only for a source value outside the four cases above.
    return {};
}

std::string orderLine(const setup::TestParameters& params, setup::TrialOrder order) {
    const std::string key = std::string(setup::kOrderKey.key) + "=" + params.Order + ": ";
    // Reuses the findings' own text, so the preview and the warning say the same thing for
    // nodoublets with fewer than two pairs.
    if (order == setup::TrialOrder::NoDoublets && params.Pairs.size() < 2)
        return noDoubletsUnkeptText(params);
    return order == setup::TrialOrder::NoDoublets
               ? key + "a repetition never opens with the pair the one before ended on"
               : key + "every repetition shuffled on its own";
}

void writeRuns(std::ostream& out, const setup::TestParameters& params,
               const setup::TrialOrderSettings& settings, const std::string& subject,
               std::size_t runs) {
    out << "\nFirst " << runs << (runs == 1 ? " run" : " runs") << " after the program starts"
        << (settings.seed.source == Source::Subject ? ", subject " + quotedName(subject) : "")
        << ", each trial as Pair:Order (Order 1 plays Stim2 first):\n";
    // One random source serves all the runs, so each run draws on from where the one before
    // stopped, as the runs after one program start do.
    run::RandomSource random;
    for (std::size_t i = 0; i < runs; ++i) {
        const run::PresentedRun presented = run::presentRun(params, settings, subject, random, 0);
        out << "  run " << i + 1 << ", seed " << presented.seed
            << (presented.repetitions.empty() ? ": no repetitions\n" : "\n");
        for (std::size_t rep = 0; rep < presented.repetitions.size(); ++rep) {
            out << "    repetition " << rep + 1 << ':';
            for (const run::PresentedTrial& trial : presented.repetitions[rep])
                out << ' ' << trial.Index << ':' << trial.order;
            out << '\n';
        }
    }
}

} // namespace

void writeTrialOrderPreview(std::ostream& out, const setup::TestParameters& params,
                            const std::optional<std::string>& subject, std::size_t runs) {
    // Without a seed, without an order and with no runs asked for, the preview writes nothing.
    if (params.Seed.empty() && params.Order.empty() && runs == 0)
        return;
    setup::TrialOrderSettings settings;
    try {
        settings = setup::trialOrderSettings(params);
    } catch (const setup::TrialOrderSettingError&) {
        // An unreadable value leaves the preview empty, since trialOrderFindings already reports
        // it.
        return;
    }
    out << "\nTrial order: " << seedLine(params, settings, subject) << '\n';
    if (!params.Order.empty())
        out << "             " << orderLine(params, settings.order) << '\n';
    if (runs == 0)
        return;
    // Only the Clock source, and the Subject source without a name, leave the orders unknown;
    // every other source draws the runs, with the default TestState subject standing in when none
    // is given.
    if (settings.seed.source == Source::Clock) {
        out << "The orders depend on the moment START TEST is pressed; none can be shown "
               "before.\n";
    } else if (settings.seed.source == Source::Subject && !subject) {
        out << "Each subject's orders depend on their name: --subject NAME shows them.\n";
    } else {
        writeRuns(out, params, settings, subject.value_or(setup::TestState().Subject), runs);
    }
}

} // namespace sonmira::check
