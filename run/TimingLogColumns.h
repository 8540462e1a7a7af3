// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

// Shared by the log's writer and sonmira-report's reader.
namespace sonmira::run::timing {

// The timing log: TAB-separated UTF-8 with LF line ends, one header line, then one row per
// trial. Readers find the columns by these names, not by position.
inline constexpr std::array<std::string_view, 27> kColumns{"run_start",
                                                           "subject",
                                                           "results_file",
                                                           "parameter_file",
                                                           "parameter_sha256",
                                                           "program_version",
                                                           "seed",
                                                           "device",
                                                           "device_rate",
                                                           "volume_percent",
                                                           "num",
                                                           "rep",
                                                           "pair",
                                                           "order",
                                                           "first_sound",
                                                           "second_sound",
                                                           "first_onset_ms",
                                                           "second_onset_ms",
                                                           "gap_frames",
                                                           "isi_frames",
                                                           "late",
                                                           "underruns",
                                                           "other_streams",
                                                           "response",
                                                           "response_ms",
                                                           "rt_onset_ms",
                                                           "rt_offset_ms"};

} // namespace sonmira::run::timing
