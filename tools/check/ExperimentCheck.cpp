// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/ExperimentCheck.h"
#include "setup/SessionKeys.h"
#include "tools/check/SessionFindings.h"

#include "media/Pause.h"
#include "setup/ParameterFile.h"
#include "setup/ProfileFile.h"
#include "tools/check/LogFindings.h"
#include "tools/check/OutputFindings.h"
#include "tools/check/ParameterFindings.h"
#include "tools/check/RunRefusalFindings.h"
#include "tools/check/SoundFindings.h"
#include "tools/check/StreamFindings.h"
#include "tools/check/TrialOrderFindings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

namespace sonmira::check {
namespace {

// Added once for every playable pair in expectedRunLength.
constexpr double kPauseAfterAnswer = 1.0; // seconds, after every answer, feedback or not

// Throwing stops checkExperiment before anything else is read; runCheck turns the error into exit
// status 2.
[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw ParameterFileError("cannot read parameter file \"" + path + "\": " + reason);
}

// The program reads a missing file as an empty one; a check of it would only say "no pairs".
void requireReadable(const std::string& path) {
    // The error_code overload of status does not throw. A failed status counts as not existing and
    // reports the system's message; a plain absence reads "no such file".
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        refuse(path, error ? error.message() : "no such file");
    }
    if (std::filesystem::is_directory(status)) {
        refuse(path, "it is a folder");
    }
    if (!std::filesystem::is_regular_file(status)) {
        refuse(path, "not a regular file");
    }
    // Actually opening the file catches what status cannot, such as a missing read permission,
    // with errno describing the failure.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        refuse(path, std::strerror(errno));
    }
}

// Absolute names are kept as they are, and relative ones are joined to the folder: "a.wav" in
// "exp" gives "exp/a.wav".
std::string resolve(const std::string& folder, const std::string& name) {
    const std::filesystem::path path(name);
    return path.is_absolute() ? name : (std::filesystem::path(folder) / path).string();
}

} // namespace

// True as soon as one finding is an error; a check with only warnings has none.
bool ExperimentCheck::hasErrors() const {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity == Severity::Error; });
}

ExperimentCheck checkExperiment(const std::string& parameterFile, const CueTolerances& tolerances) {
    requireReadable(parameterFile);
    ExperimentCheck check;
    check.parameterFile = parameterFile;
    check.tolerances = tolerances;
    // A bare file name has an empty parent path, so the folder becomes ".".
    const std::filesystem::path folder = std::filesystem::path(parameterFile).parent_path();
    check.folder = folder.empty() ? "." : folder.string();

    const setup::ProfileFile profile = setup::ProfileFile::load(parameterFile);
    const setup::LoadResult load = setup::readParameters(profile, parameterFile);
    check.params = load.params;

    // Maps each distinct name to its index in `sounds`. try_emplace only adds the next index on a
    // name's first use, so each file is surveyed once and soundNames and sounds stay parallel.
    // Pairs (a,b) and (b,a) give a→0 and b→1 with two surveys.
    std::unordered_map<std::string, std::size_t> soundByName;
    const auto soundOf = [&](const std::string& name) -> std::optional<std::size_t> {
        if (name.empty()) {
            return std::nullopt;
        }
        const auto [entry, added] = soundByName.try_emplace(name, check.sounds.size());
        if (added) {
            check.soundNames.push_back(name);
            check.sounds.push_back(surveySound(resolve(check.folder, name)));
        }
        return entry->second;
    };
    check.pairSounds.reserve(check.params.Pairs.size());
    for (const setup::Pdata& pair : check.params.Pairs) {
        // Stim1 is looked up first, so the sounds are numbered in the order they appear in the
        // file.
        const auto stim1 = soundOf(pair.Stim1);
        check.pairSounds.push_back({stim1, soundOf(pair.Stim2)});
    }

    check.output = surveyOutput(load.output.settings);
    // The screens are only surveyed when the [Window] section has keys, and only then does the
    // report show them.
    check.placesWindow = !profile.keys(setup::kWindowSection).empty();
    if (check.placesWindow) {
        check.screens = surveyScreens();
    }
    check.findings = parameterFindings(profile, load);
    // Each source's findings are appended in this order, which is the order they keep within their
    // severity.
    for (auto more : {trialOrderFindings(profile, check.params), pictureFindings(check),
                      soundFindings(check), streamFindings(check), outputFindings(check),
                      logFindings(check), sessionFindings(check, check.screens)}) {
        check.findings.insert(check.findings.end(), more.begin(), more.end());
    }
    // Refusals depend on the findings so far, so they must be gathered after every other source.
    const std::vector<Finding> refusals =
        runRefusalFindings(check, load.output.problem, check.findings);
    check.findings.insert(check.findings.end(), refusals.begin(), refusals.end());
    // stable_partition puts errors first and keeps each group's order, which the report and the
    // TSV's stderr output rely on.
    std::stable_partition(check.findings.begin(), check.findings.end(), [](const Finding& finding) {
        return finding.severity == Severity::Error;
    });
    // The run length is computed last because it needs the surveyed sounds.
    check.runLength = expectedRunLength(check);
    return check;
}

// For each playable pair: stim1 + pause + stim2 + 1 s, times Repeats, with negative Repeats
// counted as 0. Two 0.5 s sounds with a 0.5 s pause make 2.5 s a pair, so 10 pairs repeated twice
// make 50 s.
RunLength expectedRunLength(const ExperimentCheck& check) {
    RunLength length;
    const double pause = media::pauseForIsi(check.params.Isi) / 1000.0;
    double repetition = 0.0;
    for (const PairSounds& pair : check.pairSounds) {
        // A pair with an empty name or an unplayable sound has no known length, so it is counted
        // as left out instead.
        if (!pair.stim1 || !pair.stim2 || !check.sounds[*pair.stim1].playable() ||
            !check.sounds[*pair.stim2].playable()) {
            ++length.pairsLeftOut;
            continue;
        }
        repetition += check.sounds[*pair.stim1].seconds + pause +
                      check.sounds[*pair.stim2].seconds + kPauseAfterAnswer;
    }
    length.seconds = repetition * std::max(check.params.Repeats, 0);
    return length;
}

} // namespace sonmira::check
