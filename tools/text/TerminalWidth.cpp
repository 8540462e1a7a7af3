// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/text/TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace sonmira::text {

std::size_t terminalWidth(int fd) {
    winsize size{};
    // No terminal, a failing ioctl or a reported width of zero each fall back to
    // kWidthWithoutTerminal.
    if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kWidthWithoutTerminal;
    return size.ws_col;
}

} // namespace sonmira::text
