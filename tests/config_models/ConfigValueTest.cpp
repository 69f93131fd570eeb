/*
 * Pins how a configuration text becomes a flag, whole number, real number or plain text, and how
 * such values convert, count as true and compare. The typing test runs a table through from_text
 * and checks both the kind and the text written back; the other tests build values directly, which
 * keeps a quoted number a text.
 */
#include "config_models/ConfigValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace robo {
namespace {

enum class Kind { Flag, Whole, Real, Text };

Kind kindOf(const ConfigValue& v)
{
    return v.is_bool() ? Kind::Flag : v.is_int() ? Kind::Whole : v.is_double() ? Kind::Real : Kind::Text;
}

TEST(ConfigValueTyping, FirstMatchingRuleDecidesTheKind)
{
    // A sign, point or exponent takes a number out of Whole: "5" stays Whole, while "-5" and "+1"
    // become Real and write back as -5.0 and 1.0. The original spelling is not kept, so "05" comes
    // back as 5 and "200.00" as 200.0.
    const struct
    {
        const char* text;
        Kind kind;
        const char* shown; // the text the value writes back
    } cases[] = {
        { "", Kind::Text, "" }, { "''", Kind::Text, "" }, { "True", Kind::Flag, "True" },
        { "TRUE", Kind::Flag, "True" }, { "false", Kind::Flag, "False" }, { "5", Kind::Whole, "5" },
        { "05", Kind::Whole, "5" }, { "5.0", Kind::Real, "5.0" }, { "-5", Kind::Real, "-5.0" },
        { "+1", Kind::Real, "1.0" }, { "200.00", Kind::Real, "200.0" }, { "1e-5", Kind::Real, "1e-05" },
        { ".5", Kind::Real, "0.5" }, { "x", Kind::Text, "x" }, { "Binária", Kind::Text, "Binária" },
        { "inf", Kind::Text, "inf" }, { "nan", Kind::Text, "nan" }, { "Maior Payout", Kind::Text, "Maior Payout" },
        { "./lista.txt", Kind::Text, "./lista.txt" }, { "1,5", Kind::Text, "1,5" }, { "1_000", Kind::Text, "1_000" },
        { "٣", Kind::Text, "٣" }, // only ASCII digits make numbers
        { "99999999999999999999", Kind::Real, "1e+20" }, // beyond 64 bits keeps its size
    };
    for (const auto& c : cases) {
        const ConfigValue v = ConfigValue::from_text(c.text);
        EXPECT_EQ(kindOf(v), c.kind) << c.text;
        EXPECT_EQ(v.str(), c.shown) << c.text;
    }
}

TEST(ConfigValueConversions, FollowTheWayReadersUseOptions)
{
    EXPECT_EQ(ConfigValue(true).to_double(), 1.0);
    EXPECT_EQ(ConfigValue(std::int64_t { 30 }).to_double(), 30.0);
    EXPECT_EQ(ConfigValue("0.5").to_double(), 0.5);
    EXPECT_EQ(ConfigValue("abc").to_double(), std::nullopt);
    // Fractions are cut toward zero, so -5.9 gives -5 where rounding down would give -6.
    EXPECT_EQ(ConfigValue(5.9).to_int(), 5);
    EXPECT_EQ(ConfigValue(-5.9).to_int(), -5);
    // 1e300 is far beyond 64 bits and NaN has no whole value; C++ leaves a plain cast of either
    // undefined, so the answer must be empty.
    EXPECT_EQ(ConfigValue(1e300).to_int(), std::nullopt);
    EXPECT_EQ(ConfigValue(std::nan("")).to_int(), std::nullopt);
    EXPECT_EQ(ConfigValue("12").to_int(), 12);
    // A text has to spell a whole number: "12" converts, "1.0" does not, although the double 5.9
    // does.
    EXPECT_EQ(ConfigValue("1.0").to_int(), std::nullopt);

    EXPECT_FALSE(ConfigValue("").truthy());
    EXPECT_FALSE(ConfigValue(0.0).truthy());
    EXPECT_FALSE(ConfigValue(false).truthy());
    EXPECT_TRUE(ConfigValue("False").truthy()); // a text is true when not empty
    EXPECT_TRUE(ConfigValue(std::int64_t { 2 }).truthy());
}

TEST(ConfigValueEquality, NumbersByValueTextsOnlyWithTexts)
{
    EXPECT_EQ(ConfigValue(true), ConfigValue(std::int64_t { 1 }));
    EXPECT_EQ(ConfigValue(std::int64_t { 200 }), ConfigValue(200.0));
    // Text is not typed again when compared, so "1" differs from 1 even though both convert to the
    // same number.
    EXPECT_NE(ConfigValue("1"), ConfigValue(std::int64_t { 1 }));
    EXPECT_NE(ConfigValue("True"), ConfigValue(true));
    EXPECT_EQ(ConfigValue("demo"), ConfigValue("demo"));
    // Beyond 2^53 a double cannot hold every whole number; wholes compare exactly.
    EXPECT_NE(ConfigValue(std::int64_t { 9007199254740993 }), ConfigValue(std::int64_t { 9007199254740992 }));
}

} // namespace
} // namespace robo
