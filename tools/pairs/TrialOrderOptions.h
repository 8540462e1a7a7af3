// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/pairs/ParameterText.h"

namespace CLI {
class App;
}

namespace sonmira::pairs {

// --seed subject|clock|fixed|N and --order shuffle|nodoublets, into `settings`. Values are
// checked by the program's own reader; "fixed" leaves the seed key out, so that every start
// of the program draws the same orders.
void addTrialOrderOptions(CLI::App& app, TestSettings& settings);

} // namespace sonmira::pairs
