// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/CaselessIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sonmira::setup::CaselessIndex;

namespace {

TEST(CaselessIndexTest, NamesDifferingOnlyInAsciiCaseAreOne) {
    CaselessIndex index;
    EXPECT_EQ(index.add("Pair1"), std::make_pair(std::size_t{0}, true));
    EXPECT_EQ(index.add("PAIR1"), std::make_pair(std::size_t{0}, false));
    EXPECT_EQ(index.add("pair01"), std::make_pair(std::size_t{1}, true));
    EXPECT_EQ(index.find("pAiR1"), 0u);
    EXPECT_EQ(index.names(), (std::vector<std::string_view>{"Pair1", "pair01"}));
}

// Only A-Z fold: bytes above 127 and the characters beside the letters are compared as they
// are ('@' and '`', '[' and '{' differ from letters by the same bit).
TEST(CaselessIndexTest, OtherBytesAreComparedExactly) {
    CaselessIndex index;
    for (const char* name : {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\x89", "@", "`", "[", "{", ""})
        EXPECT_TRUE(index.add(name).second) << name;
    EXPECT_EQ(index.find("\xc3\xa9T\xc3\xa9"), 0u);
    EXPECT_EQ(index.find("absent"), std::nullopt);
}

// Growing the table many times over keeps every position and finds every name.
TEST(CaselessIndexTest, AHundredThousandNamesKeepTheirPositions) {
    std::vector<std::string> names;
    for (int i = 0; i < 100'000; ++i)
        names.push_back("key" + std::to_string(i));
    CaselessIndex index;
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(index.add(names[i]), std::make_pair(i, true));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string upper = names[i];
        upper[0] = 'K';
        ASSERT_EQ(index.find(upper), i) << upper;
        ASSERT_EQ(index.add(names[i]), std::make_pair(i, false));
    }
    EXPECT_EQ(index.find("key100000"), std::nullopt);
}

TEST(CaselessIndexTest, AnEmptyIndexFindsNothing) {
    EXPECT_EQ(CaselessIndex{}.find(""), std::nullopt);
}

} // namespace
