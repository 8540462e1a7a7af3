// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/LogKeys.h"

#include "setup/ProfileFile.h"

namespace sonmira::setup {

std::string readLogFileName(const ProfileFile& file) {
    // value_or gives the empty name for an absent key, and the view is copied into the returned
    // string.
    return std::string(file.view(kLogSection, kLogFileKey).value_or(""));
}

} // namespace sonmira::setup
