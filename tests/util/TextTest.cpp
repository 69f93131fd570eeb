/*
 * Checks case folding, letter tests, trimming, splitting and UTF-8 validation on text with accents
 * and byte order marks.
 */
#include "util/Text.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(Text, FoldsCaseOfAccentedLetters)
{
    EXPECT_EQ(to_lower("BINÁRIA"), "binária");
    EXPECT_EQ(to_upper("binária"), "BINÁRIA");
    EXPECT_TRUE(iequals("Maior Payout", "MAIOR PAYOUT"));
    EXPECT_FALSE(iequals("Valor", "Valores"));
}

TEST(Text, LetterTestCountsAccentsAndRefusesOthers)
{
    EXPECT_TRUE(is_alpha("Porcentagem"));
    EXPECT_TRUE(is_alpha("Binária"));
    EXPECT_FALSE(is_alpha("Maior Payout"));
    EXPECT_FALSE(is_alpha("a1"));
    EXPECT_FALSE(is_alpha(""));
}

TEST(Text, TrimsSplitsAndChecksUtf8)
{
    EXPECT_EQ(trim("  x y \t\r\n"), "x y");
    // Empty fields are kept, also after a trailing separator, so three separators give four parts.
    EXPECT_EQ(split("a;;b;", ";"), (std::vector<std::string> { "a", "", "b", "" }));
    EXPECT_TRUE(is_valid_utf8("binária"));
    // 0xE1 announces a three-byte sequence, but a plain "r" follows.
    EXPECT_FALSE(is_valid_utf8("bin\xe1ria"));
    EXPECT_FALSE(is_valid_utf8("\xc3"));
}

TEST(Text, KeepsALeadingByteOrderMark)
{
    // The literal is split because a hex escape would otherwise swallow the digits "08" after it.
    EXPECT_EQ(trim("\xEF\xBB\xBF"
                   "08 "),
        "\xEF\xBB\xBF"
        "08");
    EXPECT_EQ(to_upper("\xEF\xBB\xBF"
                       "call"),
        "\xEF\xBB\xBF"
        "CALL");
    EXPECT_FALSE(is_alpha("\xEF\xBB\xBF"
                          "abc"));
}

} // namespace
} // namespace robo
