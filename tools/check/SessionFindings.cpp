// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/SessionFindings.h"

#include "setup/InstructionsFile.h"
#include "setup/SessionKeys.h"
#include "tools/check/SoundSurvey.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

namespace sonmira::check {

namespace {

std::vector<std::string> namesOf(const ScreenSurvey& survey) {
    std::vector<std::string> names;
    for (const ScreenSurvey::Screen& screen : survey.screens)
        names.push_back(screen.name);
    return names;
}

// Screens are numbered from 1 in the text: index 1 is shown as "screen 2".
std::string screenText(std::size_t index, const ScreenSurvey::Screen& screen) {
    std::ostringstream text;
    text << "screen " << index + 1 << " \"" << screen.name << "\" (" << screen.width << " x "
         << screen.height << " at " << screen.x << "," << screen.y << ")";
    return text.str();
}

// Where the window opens, how large its controls are.
std::string windowPlace(const setup::WindowPlacement& placement, const ScreenSurvey& survey) {
    std::ostringstream text;
    std::optional<std::size_t> chosen;
    // A screen is looked up only when the display was asked and a screen is named. A named screen
    // that the display does not list ends the description at once.
    if (survey.asked && !placement.Screen.empty()) {
        chosen = setup::chooseScreen(placement.Screen, namesOf(survey));
        if (!chosen)
            return "none: the screen \"" + placement.Screen +
                   "\" does not exist, so START TEST refuses the run";
    }
    text << (placement.FullScreen ? "full screen" : "at its designed place");
    if (chosen)
        text << " on " << screenText(*chosen, survey.screens[*chosen]);
    else if (placement.Screen.empty())
        text << " on the screen the setup window is on";
    else
        text << " on the screen \"" << placement.Screen
             << "\" (no display to ask which screens there are)";
    // %g drops trailing zeros, so 1.5 prints as "1.5" and not "1.500000"; a scale of exactly 1.0
    // adds no text.
    if (placement.Scale != 1.0) {
        char scale[16];
        std::snprintf(scale, sizeof scale, "%g", placement.Scale);
        text << ", controls scaled by " << scale;
    }
    return text.str();
}

} // namespace

std::string testWindowText(const setup::WindowPlacement& placement, const ScreenSurvey& survey) {
    std::ostringstream text;
    text << "Test window: " << windowPlace(placement, survey) << '\n';
    // The screen list appears only when the display was asked; an empty list reads "Screens:
    // none".
    if (survey.asked) {
        text << "Screens:";
        for (std::size_t i = 0; i < survey.screens.size(); ++i)
            text << (i == 0 ? " " : "; ") << screenText(i, survey.screens[i]);
        text << (survey.screens.empty() ? " none\n" : "\n");
    }
    return text.str();
}

std::vector<Finding> sessionFindings(const ExperimentCheck& check, const ScreenSurvey& survey) {
    std::vector<Finding> findings;
    const setup::SessionSettings& session = check.params.Session;
    // Relative names are joined to the experiment's folder, and absolute ones are kept as written.
    const auto resolved = [&](const std::string& written) {
        const std::filesystem::path name(written);
        return (name.is_absolute() ? name : std::filesystem::path(check.folder) / name).string();
    };
    if (!session.Instructions.empty()) {
        // What readInstructions returns is discarded: only whether it throws InstructionsError
        // matters here.
        try {
            setup::readInstructions(resolved(session.Instructions));
        } catch (const setup::InstructionsError& error) {
            findings.push_back(
                {Severity::Error, std::string(error.what()) + ": START TEST refuses the run"});
        }
    }
    // A practice sound that cannot be played ends the run as a test sound does.
    std::set<std::string> surveyed;
    for (const setup::Pdata& pair : session.Practice.Pairs) {
        for (const std::string& sound : {pair.Stim1, pair.Stim2}) {
            // Each distinct name is surveyed once across all practice pairs. A sound used twice
            // therefore gives at most one error, tied to the first pair it appears in, and the
            // same holds for an empty name.
            if (!surveyed.insert(sound).second)
                continue;
            // An empty name is not surveyed; it is reported with "the pair has no such name" in
            // place of a reason from the survey.
            const SoundReport report = sound.empty() ? SoundReport{} : surveySound(resolved(sound));
            if (sound.empty() || report.problem)
                findings.push_back(
                    {Severity::Error, "practice pair " + std::to_string(pair.Index + 1) + ": \"" +
                                          sound + "\" cannot be played: " +
                                          report.problem.value_or("the pair has no such name") +
                                          "; the run would end in the practice"});
        }
    }
    const std::string& screen = session.Window.Screen;
    // The missing-screen error needs the display to have been asked; without a display, a named
    // screen is not judged.
    if (!screen.empty() && survey.asked && !setup::chooseScreen(screen, namesOf(survey)))
        findings.push_back({Severity::Error, setup::missingScreenText(screen, namesOf(survey)) +
                                                 " START TEST refuses the run"});
    return findings;
}

} // namespace sonmira::check
