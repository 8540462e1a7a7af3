// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace sonmira::text {

// The width of the terminal that descriptor `fd` writes to, in characters; 80 when it is no
// terminal (a pipe, a file) or does not tell, the width text read later is commonly kept to.
std::size_t terminalWidth(int fd);

inline constexpr std::size_t kWidthWithoutTerminal = 80;

} // namespace sonmira::text
