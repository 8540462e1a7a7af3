// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/pairs/PairsCommand.h"

#include "setup/ParameterFile.h"
#include "tools/pairs/PairDesign.h"
#include "tools/pairs/PairNames.h"
#include "tools/pairs/ParameterText.h"
#include "tools/pairs/TrialOrderOptions.h"
#include "tools/text/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace sonmira::pairs {
namespace {

// The parsed command line. defineOptions keeps the three design options from being given together,
// so design() sees at most one of them set.
struct Options {
    std::vector<std::string> sounds;
    std::vector<std::string> practiceSounds;
    std::optional<std::string> outputFile;
    bool force = false;
    bool all = false;
    bool sameDifferent = false;
    std::optional<std::size_t> continuumStep;
    TestSettings settings;

    // --all comes first, then a continuum step. With neither, the design is SameDifferent whether
    // or not --same-different was given, so that flag only names the default.
    Design design() const {
        return all ? Design::All : continuumStep ? Design::Continuum : Design::SameDifferent;
    }
};

void defineOptions(CLI::App& app, Options& options) {
    text::addStandardFlags(app);
    auto* all = app.add_flag("--all", options.all, "every ordered pair, same pairs included");
    auto* sameDifferent =
        app.add_flag("--same-different", options.sameDifferent,
                     "each sound with itself, and every two sounds in both orders (the default)");
    auto* continuum = app.add_option("--continuum", options.continuumStep,
                                     "the sounds as a continuum in the order given: each with "
                                     "itself, and those STEP apart in both orders")
                          ->option_text("STEP")
                          ->check(CLI::PositiveNumber);
    // These two calls together make CLI11 refuse any two of the three design options on one
    // command line.
    all->excludes(sameDifferent, continuum);
    sameDifferent->excludes(continuum);
    app.add_option("--isi", options.settings.isi, "pause between the two sounds, in ms")
        ->option_text("MS")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--feedback", options.settings.feedback,
                   "1 shows a tick or cross after each answer")
        ->option_text("0|1")
        ->check(CLI::IsMember({0, 1}))
        ->capture_default_str();
    app.add_option("--repeats", options.settings.repeats, "how often the whole list is run")
        ->option_text("N")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    addTrialOrderOptions(app, options.settings);
    // Clearing the name is how parameterText learns to write no [Log] section; TestSettings starts
    // with "timing.tsv".
    app.add_flag_callback(
        "--no-log", [&options] { options.settings.logFile.clear(); },
        "write no [Log] section, so that no timing log is kept (without it: file=timing.tsv, "
        "every trial's onsets and response time beside the results)");
    app.add_option("--break-every", options.settings.breakEvery,
                   "a break after every N trials, the subject going on when ready")
        ->option_text("N")
        ->check(CLI::PositiveNumber);
    app.add_option("--instructions", options.settings.instructions,
                   "a text file the subject reads before the first trial")
        ->option_text("FILE");
    // SOUND and --practice both take many values, so the help text asks for the practice sounds
    // last, where they cannot take the test's sounds.
    app.add_option("--practice", options.practiceSounds,
                   "practice trials before the test, their pairs built from these sounds like "
                   "the test's (never recorded); give it after the test's sounds")
        ->option_text("SOUND...");
    auto* output = app.add_option("-o,--output", options.outputFile,
                                  "write to FILE instead of the standard output")
                       ->option_text("FILE");
    // --force without -o is refused; it only lets writeOutput replace an existing FILE.
    app.add_flag("--force", options.force, "replace FILE when it exists")->needs(output);
    // At least one sound is needed here; designPairs may still refuse the count with a
    // DesignError.
    app.add_option("SOUND", options.sounds, "the sound files")->required();
}

// The names the file gives the sounds, or the refusals: each refused sound once, with why.
struct Naming {
    std::vector<std::string> names;
    std::vector<std::string> refusals;
};

// The names are written relative to the output file's folder, which is where the program resolves
// them. usedFirst marks each sound that is the first of some pair, because nameProblem allows a
// comma only in a second name. Every pair index must be below sounds.size().
Naming nameSounds(const Options& options, const std::vector<std::string>& sounds,
                  const std::vector<SoundPair>& pairs, const std::filesystem::path& workingFolder) {
    // This is an empty path when the text goes to the standard output.
    const std::filesystem::path folder =
        options.outputFile ? std::filesystem::path(*options.outputFile).parent_path()
                           : std::filesystem::path();
    Naming naming;
    std::map<std::string, std::size_t> firstSeen;
    std::vector<bool> usedFirst(sounds.size(), false);
    for (const SoundPair& pair : pairs) {
        usedFirst[pair.first] = true;
    }
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        const std::string& sound = sounds[i];
        // An empty sound is not passed to writtenName; nameProblem rules on the empty name.
        std::string name = sound.empty() ? sound : writtenName(sound, folder, workingFolder);
        // A sound with a name problem skips the duplicate check, so each refused sound is reported
        // once.
        if (const auto problem = nameProblem(name, usedFirst[i])) {
            naming.refusals.push_back("\"" + sound + "\": " + *problem);
        } else if (const auto [earlier, added] = firstSeen.emplace(name, i); !added) {
            naming.refusals.push_back("\"" + sound + "\": the same file as \"" +
                                      sounds[earlier->second] +
                                      "\", so their pair would count as \"different\"");
        }
        // Refused names are kept too, so names stays indexed like sounds and namedPairs can look
        // up any pair.
        naming.names.push_back(std::move(name));
    }
    return naming;
}

bool writeOutput(const Options& options, const std::string& text, std::ostream& out,
                 std::ostream& err, const std::filesystem::path& workingFolder) {
    if (!options.outputFile) {
        out << text;
        return true;
    }
    const std::string& path = *options.outputFile;
    // An absolute FILE replaces workingFolder under the path's operator/.
    const std::string target = (workingFolder / path).string();
    // "x" refuses an existing file in the same call that creates a new one.
    std::FILE* file = std::fopen(target.c_str(), options.force ? "wb" : "wbx");
    if (file == nullptr) {
        // errno is saved before anything is written to err, because stream output may change it.
        const int error = errno;
        err << "sonmira-pairs: cannot write \"" << path << "\": "
            << (error == EEXIST ? "the file exists (--force replaces it)" : std::strerror(error))
            << '\n';
        return false;
    }
    // errno is read straight after fwrite, before fclose can change it. The file is closed even
    // after a short write, and a failing close also counts as a failed write.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written) {
        err << "sonmira-pairs: cannot write \"" << path << "\": " << std::strerror(error) << '\n';
        return false;
    }
    return true;
}

// The pairs as the file writes them; a pair its value could not hold adds a refusal.
std::vector<setup::Pdata> namedPairs(const std::vector<SoundPair>& design, Naming& naming) {
    std::vector<setup::Pdata> pairs;
    for (const SoundPair& pair : design) {
        const std::string& stim1 = naming.names[pair.first];
        const std::string& stim2 = naming.names[pair.second];
        if (const auto problem = pairValueProblem(stim1, stim2)) {
            naming.refusals.push_back("pair \"" + stim1 + "\", \"" + stim2 + "\": " + *problem);
        }
        pairs.push_back({static_cast<std::int32_t>(pairs.size()), stim1, stim2});
    }
    return pairs;
}

} // namespace

// The steps run in order: parse the options, design both lists, check the pair count, name each
// list, gather the refusals, and write only when there are none.
int runPairs(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
             const std::filesystem::path& workingFolder) {
    CLI::App app("Writes a parameter file of sound pairs for a same-different test.",
                 "sonmira-pairs");
    Options options;
    defineOptions(app, options);
    // A returned status ends the run with that status.
    if (const auto status = text::parseCommandLine(app, arguments, out, err)) {
        return *status;
    }

    std::vector<SoundPair> design;
    std::vector<SoundPair> practiceDesign;
    try {
        // The step only matters for a continuum; every other design is given 1.
        design =
            designPairs(options.design(), options.sounds.size(), options.continuumStep.value_or(1));
        // The practice list uses the test's design, built over the practice sounds' count.
        if (!options.practiceSounds.empty())
            practiceDesign = designPairs(options.design(), options.practiceSounds.size(),
                                         options.continuumStep.value_or(1));
    } catch (const DesignError& error) {
        err << "sonmira-pairs: " << error.what() << '\n';
        return 2;
    }
    // Only the test's pairs are checked against kMaxPairCount here.
    if (design.size() > static_cast<std::size_t>(setup::kMaxPairCount)) {
        err << "sonmira-pairs: " << design.size() << " pairs, more than the "
            << setup::kMaxPairCount << " a parameter file may hold\n";
        return 2;
    }

    Naming naming = nameSounds(options, options.sounds, design, workingFolder);
    std::vector<setup::Pdata> pairs = namedPairs(design, naming);
    // Each list is named on its own, so duplicates are refused within a list, never between the
    // test and the practice.
    Naming practiceNaming =
        nameSounds(options, options.practiceSounds, practiceDesign, workingFolder);
    options.settings.practice = namedPairs(practiceDesign, practiceNaming);
    // Practice refusals follow the test's, so err lists the test's first.
    naming.refusals.insert(naming.refusals.end(), practiceNaming.refusals.begin(),
                           practiceNaming.refusals.end());
    // Nothing has been written yet, even with -o, since writeOutput is only reached below.
    if (!naming.refusals.empty()) {
        for (const std::string& refusal : naming.refusals) {
            err << "sonmira-pairs: " << refusal << '\n';
        }
        err << "sonmira-pairs: nothing written: the program could not read these names back\n";
        return 1;
    }
    return writeOutput(options, parameterText(options.settings, pairs), out, err, workingFolder)
               ? 0
               : 2;
}

} // namespace sonmira::pairs
