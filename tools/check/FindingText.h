// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonmira::check {

// "pair 3" or "pairs 1, 4, 9 and 12 more": findings about many pairs stay one line.
std::string pairList(const std::vector<std::int32_t>& pairs);

// "a, b, c and 4 more".
std::string shortList(const std::vector<std::string>& items);

std::string inQuotes(std::string_view text);

} // namespace sonmira::check
