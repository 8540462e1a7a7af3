// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/faults/Desktop.h"

#include <string>

namespace sonmira::faults {

// The designed geometry of control `name` in the Qt Designer file `uiFile`, in client
// coordinates of its window. Throws std::runtime_error when the file or control is missing.
Rect designedGeometry(const std::string& uiFile, const std::string& name);

} // namespace sonmira::faults
