// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/check/ExperimentCheck.h"

#include <vector>

namespace sonmira::check {

// Every pair whose two sounds cannot play on one output stream, and why: the player then
// opens a stream for each, and their gap is not the Isi.
std::vector<Finding> streamFindings(const ExperimentCheck& check);

} // namespace sonmira::check
