// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/SessionFindings.h"

#include "setup/InstructionsFile.h"
#include "setup/SessionKeys.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace sonmira::check {

namespace {

std::vector<std::string> namesOf(const ScreenSurvey& survey) {
    std::vector<std::string> names;
    for (const ScreenSurvey::Screen& screen : survey.screens)
        names.push_back(screen.name);
    return names;
}

std::string screenText(std::size_t index, const ScreenSurvey::Screen& screen) {
    std::ostringstream text;
    text << "screen " << index + 1 << " \"" << screen.name << "\" (" << screen.width << " x "
         << screen.height << " at " << screen.x << "," << screen.y << ")";
    return text.str();
}

} // namespace

std::string testWindowText(const setup::WindowPlacement& placement, const ScreenSurvey& survey) {
    std::ostringstream text;
    text << "Test window: " << (placement.FullScreen ? "full screen" : "at its designed place");
    if (placement.Screen.empty()) {
        text << " on the screen the setup window is on";
    } else if (!survey.asked) {
        text << " on the screen \"" << placement.Screen
             << "\" (no display to ask which screens there are)";
    } else if (const auto chosen = setup::chooseScreen(placement.Screen, namesOf(survey))) {
        text << " on " << screenText(*chosen, survey.screens[*chosen]);
    } else {
        text << ": none, the screen \"" << placement.Screen << "\" does not exist";
    }
    if (placement.Scale != 1.0) {
        char scale[16];
        std::snprintf(scale, sizeof scale, "%g", placement.Scale);
        text << ", controls scaled by " << scale;
    }
    text << '\n';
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
    if (!session.Instructions.empty()) {
        const std::filesystem::path name(session.Instructions);
        try {
            setup::readInstructions(
                (name.is_absolute() ? name : std::filesystem::path(check.folder) / name).string());
        } catch (const setup::InstructionsError& error) {
            findings.push_back(
                {Severity::Error, std::string(error.what()) + ": START TEST refuses the run"});
        }
    }
    const std::string& screen = session.Window.Screen;
    if (!screen.empty() && survey.asked && !setup::chooseScreen(screen, namesOf(survey)))
        findings.push_back({Severity::Error, setup::missingScreenText(screen, namesOf(survey)) +
                                                 " START TEST refuses the run"});
    return findings;
}

} // namespace sonmira::check
