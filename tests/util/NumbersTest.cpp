/*
 * Compares number printing, rounding and parsing with tables of expected results. Doubles are
 * compared exactly, so a result one bit off fails. Both parsers return an empty optional for text
 * outside their grammar, including blanks around a number.
 */
#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace robo {
namespace {

TEST(PyRepr, MatchesTheProgramsNumberTexts)
{
    // Fixed notation holds from 0.0001 to 1e15; 1e-05 and 1e16 take an exponent of at least two
    // digits. Whole values keep their ".0" and negative zero its sign.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 200.0, "200.0" },
        { 0.5, "0.5" },
        { 10.0, "10.0" },
        { 0.1, "0.1" },
        { 1e-05, "1e-05" },
        { 0.0001, "0.0001" },
        { 1.5e-07, "1.5e-07" },
        { 1e16, "1e+16" },
        { 1e15, "1000000000000000.0" },
        { -2.5, "-2.5" },
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 123.456, "123.456" },
        { 1.0 / 3, "0.3333333333333333" },
        { 2.675, "2.675" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py_repr(c.value), c.text) << c.text;
    }
    EXPECT_EQ(py_repr(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(py_repr(std::nan("")), "nan");
}

TEST(PyRound, RoundsTheBinaryValueHalfToEven)
{
    // 0.375 is stored exactly, so its 37.5 hundredths go to the even 38; -1.235 is stored slightly
    // beyond the tie and goes to -1.24.
    const struct
    {
        double value;
        int digits;
        double expected;
    } cases[] = {
        { 2.675, 2, 2.67 }, // binary value lies just below the tie
        { 0.125, 2, 0.12 }, // exact tie goes to even
        { 0.375, 2, 0.38 },
        { 1.005, 2, 1.0 },
        { 2.5, 0, 2.0 },
        { 3.5, 0, 4.0 },
        { -1.235, 2, -1.24 },
        { 1.6, 2, 1.6 },
        { 199.999, 2, 200.0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py_round(c.value, c.digits), c.expected) << c.value;
    }
    EXPECT_EQ(round2(0.1 + 0.2), 0.3);
    // Negative zero compares equal to 0.0, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(std::signbit(round2(-0.001)));
    EXPECT_TRUE(std::isinf(round2(std::numeric_limits<double>::infinity())));
}

TEST(ParseDecimal, AcceptsOnlyThePlainDecimalGrammar)
{
    EXPECT_EQ(parse_decimal("200.00"), 200.0);
    EXPECT_EQ(parse_decimal("-5"), -5.0);
    EXPECT_EQ(parse_decimal("+1.5e2"), 150.0);
    EXPECT_EQ(parse_decimal(".5"), 0.5);
    EXPECT_EQ(parse_decimal("5."), 5.0);
    EXPECT_EQ(parse_decimal("1E-3"), 0.001);
    for (const char* bad : { "", " 5", "5 ", "0x10", "inf", "nan", "1e", ".", "-", "1,5", "1_000", "1e+" }) {
        EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
    }
    // Overflow is not a refusal: the text fits the grammar and yields infinity, which a caller
    // needing a finite value must check for.
    EXPECT_TRUE(std::isinf(*parse_decimal("1e400")));
}

TEST(ParseWhole, AcceptsSignAndDigitsWithinSixtyFourBits)
{
    EXPECT_EQ(parse_whole("05"), 5);
    EXPECT_EQ(parse_whole("-12"), -12);
    EXPECT_EQ(parse_whole("+3"), 3);
    // Twenty nines exceed 64 bits, and the last entry is a digit outside ASCII.
    for (const char* bad : { "", "1.0", "+", "1e3", " 1", "99999999999999999999", "١" }) {
        EXPECT_FALSE(parse_whole(bad).has_value()) << bad;
    }
    EXPECT_TRUE(is_ascii_digits("0123"));
    EXPECT_FALSE(is_ascii_digits("12a"));
    EXPECT_FALSE(is_ascii_digits(""));
}

} // namespace
} // namespace robo
