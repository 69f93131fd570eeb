/*
 * Checks that indexing a nested dictionary creates what it reads, while contains leaves it
 * unchanged.
 */
#include "util/NestedDict.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace robo {
namespace {

TEST(NestedDict, ReadingCreatesAndTestingDoesNot)
{
    nested_dict<int, std::string> one;
    EXPECT_FALSE(one.contains("x"));
    EXPECT_EQ(one["x"], 0);
    EXPECT_TRUE(one.contains("x"));

    // The leaf type comes first, then the key types from the outside in, so three["a"][1]["b"]
    // ends at a map.
    nested_dict<std::map<std::string, int>, std::string, int, std::string> three;
    auto& leaf = three["a"][1]["b"];
    EXPECT_TRUE(leaf.empty());
    EXPECT_EQ(three.size(), 1u);
    EXPECT_EQ(three["a"].size(), 1u);
    EXPECT_FALSE(three["a"].contains(2));

    nested_dict<std::deque<int>, int> queues;
    EXPECT_TRUE(queues[7].empty());
    EXPECT_TRUE(queues[8].empty());
}

} // namespace
} // namespace robo
