// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "setup/TestState.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace sonmira::check {

// What the seed and order keys make of the runs, with the seed a run starts from where it
// can be known before START TEST (seed=N, and seed=subject for `subject`); then, when
// `runs` is not 0, the trials of the first `runs` runs after the program starts, each run
// by `subject`, drawn as the program draws them. Writes nothing for a file without either
// key when no runs are asked for, and nothing at all when a value cannot be read: the
// findings say why.
void writeTrialOrderPreview(std::ostream& out, const setup::TestParameters& params,
                            const std::optional<std::string>& subject, std::size_t runs);

} // namespace sonmira::check
