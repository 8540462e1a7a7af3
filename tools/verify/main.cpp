// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SoundBackend.h"
#include "tools/verify/VerifyCommand.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A write past a file size limit (ulimit -f) fails with EFBIG and is reported, instead of
    // killing the tool with a file half written.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::unique_ptr<sonmira::media::SoundBackend> backend =
        sonmira::media::makeSoundBackend();
    return sonmira::verify::runVerify({argv + 1, argv + argc}, *backend, std::cout, std::cerr,
                                      ::isatty(STDERR_FILENO) == 1);
}
