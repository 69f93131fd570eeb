/*
 * Checks the indicator vote and the fetching around it. get_velas turns a candle reply into
 * arrays, gerar_indicadores lets each enabled indicator vote on the closes, and tendencia_manual
 * joins the two with retries and settings read through a callback. A direction needs votes that
 * agree; opposite votes give an empty string. Failures while fetching are retried in silence, but
 * errors of the vote reach the caller.
 */
#include "modulos/TendenciaTablib.h"

#include "FakeCandles.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace robo {
namespace {

using test::candles_closing_at;
using test::FakeCandles;
using test::FakeClockScope;

const LocalDateTime kNow = make_datetime(2026, 6, 10, 12, 0, 0);

// Fills the closes alone; the other arrays stay empty, as the indicators work on closes.
VelaArray closing(std::vector<double> closes)
{
    VelaArray arrays;
    arrays.close = std::move(closes);
    return arrays;
}

// The closes of the worked example: EMA(5) and SMA(20) fall, RSI(14) ends at 44.6.
const std::vector<double> kExampleCloses { 1.10002, 1.10012, 1.10011, 1.10006, 1.09998, 1.09998, 1.09992, 1.09993,
    1.09992, 1.09992, 1.09989, 1.09980, 1.09980, 1.09980, 1.09976, 1.09978, 1.09969, 1.09977, 1.09976, 1.09971, 1.09963,
    1.09954, 1.09945, 1.09938, 1.09950, 1.09957, 1.09962, 1.09965, 1.09954, 1.09953, 1.09961, 1.09966, 1.09970, 1.09969,
    1.09971, 1.09973, 1.09979, 1.09969, 1.09957, 1.09962 };

TEST(GerarIndicadores, VotesWithTheEnabledIndicators)
{
    // An info value of nullopt means that the indicator was switched off and must not report
    // anything.
    struct Case
    {
        const char* name;
        std::vector<double> closes;
        bool ema, sma, rsi;
        int periodoEma, periodoSma, periodoRsi;
        std::string direcao;
        std::optional<std::string> infoEma, infoSma;
    };
    // Equal values read ALTA, and so does an undefined earlier one, so only a real fall at six
    // decimals gives BAIXA. For { 9, 9, 9, 1, 1, 2 } EMA(2) ends 1.889, 1.963 and rises, while
    // SMA(3) ends 3.667, 1.333 and falls: the votes cancel out. In the worked example the RSI of
    // 44.6 does not vote, which leaves the two falls to decide.
    const std::vector<Case> cases {
        // EMA(2) of the last close rises from 1.123456 to 1.123457.
        { "ema rises by one millionth", { 1.123456, 1.123456, 1.123456, 1.1234575 }, true, false, false, 2, 20, 14,
            "call", "ALTA", std::nullopt },
        // 1.1234561 -> 1.1234559 is a fall, but both read 1.123456 at six decimals.
        { "ema equal after rounding", { 1.1234561, 1.1234561, 1.1234561, 1.1234558 }, true, false, false, 2, 20, 14,
            "call", "ALTA", std::nullopt },
        { "ema falls", { 3, 3, 3, 2 }, true, false, false, 2, 20, 14, "put", "BAIXA", std::nullopt },
        { "ema rises, sma falls", { 9, 9, 9, 1, 1, 2 }, true, true, false, 2, 3, 14, "", "ALTA", "BAIXA" },
        { "ema with an undefined earlier value reads ALTA", { 5, 4, 3, 2, 1 }, true, false, false, 5, 20, 14, "call",
            "ALTA", std::nullopt },
        { "the worked example", kExampleCloses, true, true, true, 5, 20, 14, "put", "BAIXA", "BAIXA" },
        { "nothing enabled", { 1, 2, 3 }, false, false, false, 5, 20, 14, "", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        const IndicatorTrend trend
            = gerar_indicadores(closing(c.closes), c.ema, c.periodoEma, c.sma, c.periodoSma, c.rsi, c.periodoRsi);
        EXPECT_EQ(trend.direcao, c.direcao) << c.name;
        EXPECT_EQ(trend.info.ema, c.infoEma) << c.name;
        EXPECT_EQ(trend.info.sma, c.infoSma) << c.name;
        EXPECT_EQ(trend.info.rsi.has_value(), c.rsi) << c.name;
    }
    // The RSI is reported with one decimal: 44.639505 becomes 44.6.
    EXPECT_EQ(gerar_indicadores(closing(kExampleCloses), true, 5, true, 20, true, 14).info.rsi, 44.6);
}

TEST(GerarIndicadores, RsiVotesOnlyOutsideThirtyToSeventy)
{
    // RSI(2) after one rise and one fall: 100 * gain / (gain + loss).
    struct Case
    {
        double rise, fall;
        double rsi;
        std::string direcao;
    };
    // The limits themselves do not vote: 70.0 and 30.0 give no direction. A high RSI votes "call"
    // and a low one "put", so it is read as a sign of strength, not of a coming reversal.
    const std::vector<Case> cases {
        { 1, 3, 25.0, "put" },
        { 3, 1, 75.0, "call" },
        { 7, 3, 70.0, "" },
        { 3, 7, 30.0, "" },
        { 1, 1, 50.0, "" },
        { 754, 246, 75.4, "call" },
    };
    for (const auto& c : cases) {
        // Whole-number steps from 1000 are exact in a double, so 70.0 and 30.0 are not shifted by
        // subtraction errors.
        const double start = 1000;
        const IndicatorTrend trend = gerar_indicadores(
            closing({ start, start + c.rise, start + c.rise - c.fall }), false, 5, false, 20, true, 2);
        EXPECT_EQ(trend.direcao, c.direcao) << c.rsi;
        EXPECT_EQ(trend.info.rsi, c.rsi);
        EXPECT_FALSE(trend.info.ema.has_value());
    }
    // Two closes are too few for RSI(14). The value is then present but NaN and casts no vote,
    // unlike the averages, which throw in the next test.
    const IndicatorTrend undefined = gerar_indicadores(closing({ 1, 2 }), false, 5, false, 20, true, 14);
    EXPECT_EQ(undefined.direcao, "");
    ASSERT_TRUE(undefined.info.rsi.has_value());
    EXPECT_TRUE(std::isnan(*undefined.info.rsi));
}

TEST(GerarIndicadores, PassesComputationErrorsOn)
{
    // Two kinds of error are kept apart: out_of_range when there are fewer closes than the period
    // of an average, and invalid_argument when the period itself is not permitted.
    EXPECT_THROW(gerar_indicadores(closing({ 1, 2, 3 }), true, 5), std::out_of_range);
    EXPECT_THROW(gerar_indicadores(closing({ 1, 2, 3 }), false, 5, true, 4), std::out_of_range);
    EXPECT_THROW(gerar_indicadores(closing({ 1, 2, 3 }), true, 1), std::invalid_argument);
    EXPECT_THROW(gerar_indicadores(closing({ 1, 2, 3 }), false, 5, false, 20, true, 0), std::invalid_argument);
}

TEST(EmaSma, VotesWithBothAverages)
{
    // The two numbers are the EMA and SMA periods. The RSI takes no part, so its info stays empty.
    const IndicatorTrend rising = ema_sma(closing({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), 2, 3);
    EXPECT_EQ(rising.direcao, "call");
    EXPECT_EQ(rising.info.ema, "ALTA");
    EXPECT_EQ(rising.info.sma, "ALTA");
    EXPECT_FALSE(rising.info.rsi.has_value());
    EXPECT_EQ(ema_sma(closing({ 9, 8, 7, 6, 5, 4, 3 }), 2, 3).direcao, "put");
    EXPECT_EQ(ema_sma(closing({ 9, 9, 9, 1, 1, 2 }), 2, 3).direcao, "");
}

TEST(GetVelas, TurnsCandlesIntoArrays)
{
    FakeClockScope clock(kNow);
    // The reply names the extremes "max" and "min"; they end up in high and low. All prices
    // differ, so a mix-up of fields would show.
    FakeCandles broker(clock.clock(), { BrokerJson::parse(R"([{"open":1,"close":2,"max":3,"min":0.5,"volume":7},
                                                                {"open":2,"close":1.5,"max":2.5,"min":1,"volume":8}])") });
    const Velas velas = get_velas(broker, "EURUSD", 5, 2);
    EXPECT_TRUE(velas.has_candles);
    EXPECT_EQ(velas.indicadores_vela.open, (std::vector<double> { 1, 2 }));
    EXPECT_EQ(velas.indicadores_vela.close, (std::vector<double> { 2, 1.5 }));
    EXPECT_EQ(velas.indicadores_vela.high, (std::vector<double> { 3, 2.5 }));
    EXPECT_EQ(velas.indicadores_vela.low, (std::vector<double> { 0.5, 1 }));
    EXPECT_EQ(velas.indicadores_vela.volume, (std::vector<double> { 7, 8 }));
    ASSERT_EQ(broker.requests.size(), 1u);
    EXPECT_EQ(broker.requests[0].interval, 300);
    EXPECT_EQ(broker.requests[0].count, 2);
    // The end time lies one candle length, 5 * 60 = 300 seconds, before the time of the call.
    EXPECT_DOUBLE_EQ(broker.requests[0].endtime, epoch_from_local(kNow) - 300);

    // An empty list is no error and just clears has_candles, whereas a candle without its volume
    // throws.
    FakeCandles empty(clock.clock(), { BrokerJson::array() });
    EXPECT_FALSE(get_velas(empty, "EURUSD", 5, 2).has_candles);
    FakeCandles broken(clock.clock(), { BrokerJson::parse(R"([{"open":1,"close":2,"max":3,"min":0.5}])") });
    EXPECT_THROW(get_velas(broken, "EURUSD", 5, 2), std::runtime_error);
}

TEST(TendenciaManual, AsksForTwiceTheLargestPeriod)
{
    struct Case
    {
        TendenciaSettings settings;
        int count;
    };
    // Twice the largest of the three periods: 2 * 20 = 40, 2 * 30 = 60 and 2 * 50 = 100.
    const std::vector<Case> cases {
        { { false, 5, false, 20, true, 14 }, 40 }, { { true, 30, true, 20, false, 30 }, 60 },
        { { true, 5, false, 50, false, 14 }, 100 }, // a switched-off period still counts
    };
    for (const auto& c : cases) {
        FakeClockScope clock(kNow);
        FakeCandles broker(clock.clock(), { candles_closing_at(kExampleCloses) });
        tendencia_manual(broker, "EURUSD", 1, [&] { return c.settings; });
        ASSERT_EQ(broker.requests.size(), 1u);
        EXPECT_EQ(broker.requests[0].count, c.count);
        EXPECT_EQ(broker.requests[0].interval, 60);
    }
}

TEST(TendenciaManual, RetriesWithinFiveSecondsAndVotesWithTheSettingsOfThatMoment)
{
    FakeClockScope clock(kNow);
    // An error and an empty list are both followed by another request; the third reply brings the
    // candles.
    FakeCandles broker(
        clock.clock(), { BrokerJson("timeout"), BrokerJson::array(), candles_closing_at(kExampleCloses) });
    int reads = 0;
    const auto settings = [&] {
        // The first read sizes the request and the second, after the fetch, decides the vote.
        // Voting with the first one would give no direction, since the default settings enable
        // nothing. Retries do not read the settings again, so the count stays at 2.
        ++reads;
        // Switched on between the fetch and the vote.
        return reads == 1 ? TendenciaSettings {} : TendenciaSettings { true, 5, true, 20, true, 14 };
    };
    testing::internal::CaptureStdout();
    const auto trend = tendencia_manual(broker, "EURUSD", 1, settings);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(trend.has_value());
    EXPECT_EQ(broker.requests.size(), 3u);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(trend->direcao, "put");
    EXPECT_EQ(trend->info.ema, "BAIXA");
    EXPECT_EQ(trend->info.sma, "BAIXA");
    EXPECT_EQ(trend->info.rsi, 44.6);
}

TEST(TendenciaManual, GivesNothingWhenNoCandleCameInTime)
{
    for (const BrokerJson& reply : { BrokerJson::array(), BrokerJson("socket closed") }) {
        FakeClockScope clock(kNow);
        FakeCandles broker(clock.clock(), { reply });
        testing::internal::CaptureStdout();
        // TendenciaSettings { true } enables the EMA and leaves the remaining fields at their
        // defaults.
        const auto trend = tendencia_manual(broker, "EURUSD", 1, [] { return TendenciaSettings { true }; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // No value means that no candles came; a vote without a result would be a value with an
        // empty direction.
        EXPECT_FALSE(trend.has_value());
        // One request a second, starting at seconds 0 to 5.
        EXPECT_EQ(broker.requests.size(), 6u);
    }
}

TEST(TendenciaManual, PassesTheVoteErrorsOn)
{
    FakeClockScope clock(kNow);
    FakeCandles broker(clock.clock(), { candles_closing_at({ 1, 2, 3 }) });
    // A short answer: three candles for an average of five.
    EXPECT_THROW(tendencia_manual(broker, "EURUSD", 1, [] { return TendenciaSettings { true }; }), std::out_of_range);
}

} // namespace
} // namespace robo
