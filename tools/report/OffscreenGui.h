// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPaintDevice;

namespace sonmira::report {

// A Qt application on the offscreen platform when the process has none, kept for the process's
// life: fonts need one, and a command-line tool has no display. Where XDG_RUNTIME_DIR is not a
// private folder of this user (run as root, over ssh, from cron), a private one is made and
// removed at exit, so that Qt has one and says nothing.
void useOffscreenGui();

// A device of 72 dots per inch, on which a font's metrics are in points.
const QPaintDevice& pointDevice();

} // namespace sonmira::report
