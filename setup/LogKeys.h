// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace sonmira::setup {

class ProfileFile;

// The optional section naming the timing log, a second file beside the results file with
// every trial's onsets, gap and response time. Without it no log is written.
inline constexpr std::string_view kLogSection = "Log";
inline constexpr std::string_view kLogFileKey = "file";

// The log's name as written (relative to the working directory when the run starts); empty
// when the key is absent or empty.
std::string readLogFileName(const ProfileFile& file);

} // namespace sonmira::setup
