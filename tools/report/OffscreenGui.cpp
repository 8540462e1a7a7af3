// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/report/OffscreenGui.h"

#include <QGuiApplication>
#include <QImage>

#include <array>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sonmira::report {
namespace {

// Starts one Qt GUI application on the offscreen platform when none exists, and supplies a paint
// device at 72 per inch for measuring in points. Before Qt starts, ensureRuntimeFolder keeps
// XDG_RUNTIME_DIR if it names a folder owned by this user with mode 0700. Otherwise it makes a
// fresh folder under TMPDIR or /tmp, points the variable at it and removes it at exit.
// madeRuntimeFolder holds that path for removeRuntimeFolder.
std::string& madeRuntimeFolder() {
    static std::string folder;
    return folder;
}

// rmdir only removes an empty folder, so anything left inside keeps it in place.
void removeRuntimeFolder() {
    ::rmdir(madeRuntimeFolder().c_str());
}

bool privateFolder(const char* path) {
    struct stat status {};
    return path != nullptr && *path != '\0' && ::stat(path, &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 0777) == 0700;
}

void ensureRuntimeFolder() {
    if (privateFolder(std::getenv("XDG_RUNTIME_DIR"))) {
        return;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/sonmira-report-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return; // Qt then warns, and the figure is drawn all the same
    }
    madeRuntimeFolder() = pattern;
    std::atexit(removeRuntimeFolder);
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

} // namespace

void useOffscreenGui() {
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    ensureRuntimeFolder();
    // Qt keeps the argument list for the application's life.
    static std::string name = "sonmira-report";
    static std::string option = "-platform";
    static std::string platform = "offscreen";
    static int argc = 3;
    static std::array<char*, 4> argv{name.data(), option.data(), platform.data(), nullptr};
    // Never destroyed: fonts and their caches outlive any one picture.
    new QGuiApplication(argc, argv.data());
}

const QPaintDevice& pointDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // 72 / 0.0254 is 2834.6 dots per metre, rounded to 2835 because QImage takes whole dots
        // per metre.
        constexpr int dotsPerMetre = 2835; // 72 per inch
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

} // namespace sonmira::report
