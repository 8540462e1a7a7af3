// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/check/FindingText.h"

#include <algorithm>

namespace sonmira::check {
namespace {

constexpr std::size_t kListed = 10;

// Joins at most kListed items with ", " and counts the rest: 13 items give the first 10 and then "
// and 3 more". An empty list gives "".
template <typename Item, typename Text>
std::string listOf(const std::vector<Item>& items, Text text) {
    std::string list;
    for (std::size_t i = 0; i < std::min(items.size(), kListed); ++i) {
        list += (i == 0 ? "" : ", ") + text(items[i]);
    }
    if (items.size() > kListed) {
        list += " and " + std::to_string(items.size() - kListed) + " more";
    }
    return list;
}

} // namespace

// "pair" is used only for exactly one; an empty list still reads "pairs " followed by nothing.
std::string pairList(const std::vector<std::int32_t>& pairs) {
    return (pairs.size() == 1 ? "pair " : "pairs ") +
           listOf(pairs, [](std::int32_t pair) { return std::to_string(pair); });
}

std::string shortList(const std::vector<std::string>& items) {
    return listOf(items, [](const std::string& item) { return item; });
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace sonmira::check
