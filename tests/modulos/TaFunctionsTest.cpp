/*
 * Pins SMA, EMA and RSI to worked numbers, since the trend filters vote on small differences
 * between such values. A result has the length of its input, with NaN where the average is not yet
 * defined. Series are compared as text, because NaN is unequal to itself and six decimals hide
 * harmless noise; where the last bits matter, the tests compare 17 digits or the shortest exact
 * form.
 */
#include "modulos/TaFunctions.h"

#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace robo::ta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each value as printed in the worked examples: six decimals, "nan" for warm-up.
std::vector<std::string> printed(const std::vector<double>& series, int decimals = 6)
{
    std::vector<std::string> out;
    for (const double v : series) {
        // The text that printf gives for NaN can carry a sign on some platforms, so NaN is
        // replaced by a fixed word.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        out.push_back(std::isnan(v) ? "nan" : buf);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(TaFunctions, MatchTheHandCheckableExample)
{
    // EMA(3) starts from the plain mean (10+11+12)/3 = 11 and then moves half of the way to each
    // new value: 13 gives 12, 14 gives 13. RSI(3) first sees changes +1, +1, -1, so 100 * 2/3 =
    // 66.67. After that its averages are smoothed: gain (2/3*2 + 2)/3 = 1.111 and loss (1/3*2)/3 =
    // 0.222 give 83.33.
    const std::vector<double> x { 10, 11, 12, 11, 13, 14, 13, 15 };
    EXPECT_EQ(printed(SMA(x, 3)),
        (Texts { "nan", "nan", "11.000000", "11.333333", "12.000000", "12.666667", "13.333333", "14.000000" }));
    EXPECT_EQ(printed(EMA(x, 3)),
        (Texts { "nan", "nan", "11.000000", "11.000000", "12.000000", "13.000000", "13.000000", "14.000000" }));
    EXPECT_EQ(printed(RSI(x, 3)),
        (Texts { "nan", "nan", "nan", "66.666667", "83.333333", "87.878788", "62.365591", "79.885057" }));
}

TEST(TaFunctions, MatchThePeriodFiveExample)
{
    const std::vector<double> x { 44.34, 44.09, 44.15, 43.61, 44.33, 44.83, 45.10, 45.42, 45.84, 46.08, 45.89, 46.03 };
    const Texts warmup(4, "nan");
    // Puts the four undefined values in front of the tail. RSI passes one extra, because five
    // changes need six closes.
    const auto with = [&](Texts tail, std::size_t extraNaN = 0) {
        Texts all = warmup;
        all.insert(all.end(), extraNaN, "nan");
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(printed(SMA(x, 5)),
        with({ "44.104000", "44.202000", "44.404000", "44.658000", "45.104000", "45.454000", "45.666000",
            "45.852000" }));
    EXPECT_EQ(py_repr(SMA(x, 5)[6]), "44.403999999999996"); // the running total drifts, as the library's does
    EXPECT_EQ(printed(EMA(x, 5)),
        with({ "44.104000", "44.346000", "44.597333", "44.871556", "45.194370", "45.489580", "45.623053",
            "45.758702" }));
    EXPECT_EQ(printed(RSI(x, 5)),
        with({ "61.835749", "67.185877", "72.828891", "78.807947", "81.686468", "72.007551", "74.761893" }, 1));
}

TEST(TaFunctions, MatchTheTrendFilterExample)
{
    const std::vector<double> closes { 1.10002, 1.10012, 1.10011, 1.10006, 1.09998, 1.09998, 1.09992, 1.09993, 1.09992,
        1.09992, 1.09989, 1.09980, 1.09980, 1.09980, 1.09976, 1.09978, 1.09969, 1.09977, 1.09976, 1.09971, 1.09963,
        1.09954, 1.09945, 1.09938, 1.09950, 1.09957, 1.09962, 1.09965, 1.09954, 1.09953, 1.09961, 1.09966, 1.09970,
        1.09969, 1.09971, 1.09973, 1.09979, 1.09969, 1.09957, 1.09962 };
    // The series has 40 closes, so index 39 is the latest value.
    const auto ema = EMA(closes, 5);
    EXPECT_EQ(printed({ ema[35], ema[39] }, 10), (Texts { "1.0996917776", "1.0996502277" }));
    const auto sma = SMA(closes, 20);
    char exact[32];
    // Seventeen significant digits identify a double exactly, so this also pins the rounding
    // errors of the running total.
    std::snprintf(exact, sizeof exact, "%.17g", sma[20]);
    EXPECT_STREQ(exact, "1.0998665000000001");
    EXPECT_EQ(py_round(sma[20], 6), 1.099867); // lies on the tie: a product with 1e6 would round it down
    EXPECT_EQ(printed({ sma[39] }), (Texts { "1.099609" }));
    const auto rsi = RSI(closes, 14);
    EXPECT_TRUE(std::isnan(rsi[13]));
    // Fourteen changes need fifteen closes, so index 14 is the first value. In units of 0.00001
    // the rises add up to 11 and the falls to 37: 100 * 11 / 48 = 22.916667.
    EXPECT_EQ(printed({ rsi[14] }), (Texts { "22.916667" }));
    EXPECT_EQ(printed({ rsi.begin() + 35, rsi.end() }),
        (Texts { "51.554024", "55.870852", "48.167274", "40.882578", "44.639505" }));
}

TEST(TaFunctions, HandleShortFlatAndNaNInputs)
{
    EXPECT_EQ(printed(EMA({ 1, 2 }, 3)), (Texts { "nan", "nan" }));
    EXPECT_EQ(printed(RSI({ 1, 2, 3 }, 3)), (Texts { "nan", "nan", "nan" }));
    EXPECT_EQ(printed(RSI({ 1, 2, 3, 2 }, 3)), (Texts { "nan", "nan", "nan", "66.666667" }));
    // Without any movement gain and loss are both zero; the result is 0 instead of a division by
    // zero. Gains without losses give 100 in the next check.
    EXPECT_EQ(printed(RSI({ 5, 5, 5, 5 }, 2)), (Texts { "nan", "nan", "0.000000", "0.000000" }));
    EXPECT_EQ(printed(RSI({ 1, 2, 3, 4, 4 }, 3)), (Texts { "nan", "nan", "nan", "100.000000", "100.000000" }));
    // Leading NaNs only delay the start: the first average is (1+2+3)/3 = 2 at index 4. A NaN in
    // the middle, as in the next two checks, makes the rest of the series NaN.
    EXPECT_EQ(printed(EMA({ kNaN, kNaN, 1, 2, 3, 4, 5 }, 3)),
        (Texts { "nan", "nan", "nan", "nan", "2.000000", "3.000000", "4.000000" }));
    EXPECT_EQ(
        printed(SMA({ 1, 2, 3, kNaN, 4, 5, 6 }, 3)), (Texts { "nan", "nan", "2.000000", "nan", "nan", "nan", "nan" }));
    EXPECT_EQ(
        printed(EMA({ 1, 2, 3, kNaN, 4, 5, 6 }, 3)), (Texts { "nan", "nan", "2.000000", "nan", "nan", "nan", "nan" }));
    EXPECT_TRUE(SMA({}, 3).empty());
}

TEST(TaFunctions, RefusePeriodsOutsideTheLibraryRange)
{
    // The period is checked even for a short series: 100001 throws, whereas a permitted period
    // that is too long for the data yields NaNs, as above.
    for (const int period : { -1, 0, 1, 100001 }) {
        EXPECT_THROW(SMA({ 1, 2, 3 }, period), std::invalid_argument) << period;
        EXPECT_THROW(EMA({ 1, 2, 3 }, period), std::invalid_argument) << period;
        EXPECT_THROW(RSI({ 1, 2, 3 }, period), std::invalid_argument) << period;
    }
}

} // namespace
} // namespace robo::ta
