// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/SoundBackend.h"

#include <ostream>
#include <string>
#include <vector>

namespace sonmira::verify {

// sonmira-verify with `arguments` (without the program's name): plays the experiment through
// `backend` and reports on `out` what arrived at the output. With `terminal` a progress line
// is kept on `err` while it runs. Returns the exit status: 0 every sound unchanged and every
// gap exact, 1 not (or the run failed), 2 a usage error or nothing could be verified.
int runVerify(const std::vector<std::string>& arguments, media::SoundBackend& backend,
              std::ostream& out, std::ostream& err, bool terminal);

} // namespace sonmira::verify
