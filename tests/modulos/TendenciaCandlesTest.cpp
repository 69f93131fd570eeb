/*
 * Checks the trend read from candle colours. tendencia_candles asks the broker for candles, adds
 * their colours to running counts and returns a direction once one side holds at least 55 % of
 * them; otherwise it asks again until its time window ends. FakeCandles records each request,
 * moves the fake clock on by a second and repeats its last reply when the list runs out. Every run
 * therefore gets a new clock scope, so that it starts at kNow.
 */
#include "modulos/TendenciaCandles.h"

#include "FakeCandles.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

using test::candles_of;
using test::FakeCandles;
using test::FakeClockScope;

const LocalDateTime kNow = make_datetime(2026, 6, 10, 12, 0, 0);

std::string repeat(const std::string& colours, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += colours;
    }
    return out;
}

TEST(TendenciaCandles, AsksForTheCandlesBeforeTheExpiration)
{
    const double now = epoch_from_local(kNow);
    // Zero and negative counts both turn into a request for 2 candles. The request ends one
    // five-minute candle, 300 seconds, before the present.
    for (const int ticks : { 0, -3 }) {
        FakeClockScope clock(kNow);
        FakeCandles broker(clock.clock(), { candles_of("GG") });
        tendencia_candles(broker, "EURUSD", 5, ticks);
        ASSERT_FALSE(broker.requests.empty());
        EXPECT_EQ(broker.requests[0].active, "EURUSD");
        EXPECT_EQ(broker.requests[0].count, 2);
        EXPECT_EQ(broker.requests[0].interval, 300);
        EXPECT_DOUBLE_EQ(broker.requests[0].endtime, now - 300);
    }
}

TEST(TendenciaCandles, LeansWhereFiftyFivePercentOfTheCandlesGo)
{
    struct Case
    {
        std::string colours;
        std::string direcao;
    };
    // 11 of 20 is exactly 55 %, so the limit itself is enough. 17 of 30 is 56.7 % and 12 of 20 is
    // 60 %. In the last case 5 of 8 rise, 62.5 %.
    const std::vector<Case> cases {
        { repeat("G", 11) + repeat("R", 9), "call" },
        { repeat("G", 17) + repeat("R", 13), "call" },
        { repeat("R", 12) + repeat("G", 8), "put" },
        { "CCCGGGGG", "call" },
    };
    for (const auto& c : cases) {
        FakeClockScope clock(kNow);
        FakeCandles broker(clock.clock(), { candles_of(c.colours) });
        const CandleTrend trend = tendencia_candles(broker, "EURUSD", 1, static_cast<int>(c.colours.size()));
        EXPECT_EQ(trend.direcao, c.direcao) << c.colours;
        EXPECT_EQ(trend.seq, c.colours);
        // One request shows that a clear leaning ends the loop at once.
        EXPECT_EQ(broker.requests.size(), 1u) << c.colours;
    }
}

// 16 of 30 is 53.3 %. In the second case the C candles stay in the total: 10 of 20 is 50 %, while
// 10 of 18 would be 55.6 % and a "call". Repeating the same reply leaves these shares unchanged,
// so no attempt can tip them. An empty reply counts nothing and is asked for again.
TEST(TendenciaCandles, WithoutALeaningKeepsAskingUntilTheWindowEnds)
{
    // Each request takes a second: attempts start at 0, 1, ..., 5 seconds.
    for (const std::string& colours :
        { repeat("G", 16) + repeat("R", 14), repeat("G", 10) + repeat("R", 8) + "CC", std::string() }) {
        FakeClockScope clock(kNow);
        FakeCandles broker(clock.clock(), { candles_of(colours) });
        const CandleTrend trend = tendencia_candles(broker, "EURUSD", 1, 30);
        EXPECT_EQ(broker.requests.size(), 6u);
        EXPECT_EQ(trend.direcao, "");
        EXPECT_EQ(trend.seq, repeat(colours, 6));
    }
}

TEST(TendenciaCandles, AddsEveryAttemptToTheSameCounts)
{
    FakeClockScope clock(kNow);
    // 16/30 then 14 more rises: 30 of 44 candles rose (68 %).
    FakeCandles broker(clock.clock(), { candles_of(repeat("G", 16) + repeat("R", 14)), candles_of(repeat("G", 14)) });
    const CandleTrend trend = tendencia_candles(broker, "EURUSD", 1, 30);
    EXPECT_EQ(trend.direcao, "call");
    // The sequence keeps the colours of both replies, 30 + 14.
    EXPECT_EQ(trend.seq.size(), 44u);
}

TEST(TendenciaCandles, ReportsFailedAttemptsOnTheConsoleAndGoesOn)
{
    FakeClockScope clock(kNow);
    // A plain string as reply makes the fake fail with that text. It is repeated for all six
    // attempts, so six lines are expected.
    FakeCandles broker(clock.clock(), { BrokerJson("socket closed") });
    testing::internal::CaptureStdout();
    const CandleTrend trend = tendencia_candles(broker, "EURUSD", 1, 30);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(trend.direcao, "");
    EXPECT_EQ(trend.seq, "");
    EXPECT_EQ(console, repeat("Erro tendencia_candles: socket closed\n", 6));
}

TEST(TendenciaCandles, KeepsWhatAFailedAttemptCountedBeforeItsError)
{
    FakeClockScope clock(kNow);
    BrokerJson broken = candles_of("GGG");
    // The fourth candle has no "close", so the attempt breaks off after three rises were counted.
    // They do not yet yield a direction, although all three point up, because an attempt that
    // fails skips the decision.
    broken.push_back({ { "open", 1.0 } });
    FakeCandles broker(clock.clock(), { broken, BrokerJson::object(), candles_of("R") });
    testing::internal::CaptureStdout();
    const CandleTrend trend = tendencia_candles(broker, "EURUSD", 1, 4);
    const std::string console = testing::internal::GetCapturedStdout();
    // 3 rises of 4 counted candles (75 %) once the third attempt adds a fall: 3 of 5 = 60 %.
    EXPECT_EQ(trend.direcao, "call");
    // The colours read before the error stay in the sequence, and the good third reply is added
    // behind them.
    EXPECT_EQ(trend.seq, "GGGR");
    EXPECT_EQ(broker.requests.size(), 3u);
    EXPECT_NE(console.find("Erro tendencia_candles: candle without 'close'"), std::string::npos);
    EXPECT_NE(console.find("Erro tendencia_candles: candle answer is not a list"), std::string::npos);
}

} // namespace
} // namespace robo
