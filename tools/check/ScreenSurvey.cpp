// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/ScreenSurvey.h"

#include <QGuiApplication>
#include <QScreen>

namespace sonmira::check {

ScreenSurvey surveyScreens() {
    ScreenSurvey survey;
    // With none of the three display variables set, the survey returns with asked false and no
    // screens, and the toolkit is never started.
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return survey;
    // Screens can be listed only with an application object. When none exists, one lives for a
    // recursive call and is destroyed on return, so the second call takes the branch below.
    if (QGuiApplication::instance() == nullptr) {
        int argc = 1;
        char name[] = "sonmira-check";
        char* argv[] = {name, nullptr};
        const QGuiApplication app(argc, argv);
        return surveyScreens();
    }
    survey.asked = true;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        survey.screens.push_back(
            {screen->name().toStdString(), area.x(), area.y(), area.width(), area.height()});
    }
    return survey;
}

} // namespace sonmira::check
