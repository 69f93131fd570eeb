/*
 * Reads market data through a BrokerFacade joined to a simulated broker and compares it with what
 * that broker was told to serve: payouts, open times, strike list quotes, candles and technical
 * indicators. A test that needs its own market state or scenario sets it before calling
 * connected(), so the facade finds it from the start. Plain queries are checked on their return
 * value, while stream values arrive in their own time and are polled with eventually(). Frames and
 * logins recorded by the simulator show what the facade did on the wire, which its return values
 * alone would not tell.
 */
#include "FacadeLoopback.h"

#include "brokersim/SimMarket.h"

#include <nlohmann/json.hpp>

namespace robo::test {
namespace {

using json = FacadeJson;

TEST_F(FacadeLoopback, PayoutsFollowTheBrokersCommissions)
{
    // The figures are percentages, and the profit map gives them as fractions: 75 becomes 0.75 and
    // 87 becomes 0.87. Three different figures make a swapped option type show.
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 75, 87, 90));
    BrokerFacade& f = connected();
    ProfitMap profit = f.get_all_profit();
    EXPECT_DOUBLE_EQ(profit["EURUSD"]["binary"], 0.75);
    EXPECT_DOUBLE_EQ(profit["EURUSD"]["turbo"], 0.87);
}

TEST_F(FacadeLoopback, OpenTimesFollowTheBrokersSchedule)
{
    // Only one asset is closed, so a map that reported the same state for both assets would fail
    // one of the checks below.
    ASSERT_TRUE(m_sim->market().set_open("GBPUSD", false));
    BrokerFacade& f = connected();
    OpenTimeMap open = f.get_all_open_time();
    for (const char* type : { "binary", "turbo" }) {
        EXPECT_TRUE(open[type]["EURUSD"]["open"]) << type;
        EXPECT_FALSE(open[type]["GBPUSD"]["open"]) << type;
    }
    EXPECT_TRUE(open.count("digital"));
}

TEST_F(FacadeLoopback, OpenTimesFailWhenTheStartUpDataNeverComes)
{
    // Only this one request goes unanswered. The short init_pass keeps the wait to a fraction of a
    // second, and the call must then throw instead of handing back an empty map.
    m_sim->scenario().silent_names.insert("sendMessage/get-initialization-data");
    FacadeTimings quick;
    quick.init_pass = std::chrono::duration<double>(0.2);
    BrokerFacade& f = connected(quick);
    EXPECT_THROW(f.get_all_open_time(), FacadeError);
}

TEST_F(FacadeLoopback, DigitalPayoutComesFromTheStrikeListStream)
{
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 87));
    BrokerFacade& f = connected();
    EXPECT_FALSE(f.get_digital_current_profit("EURUSD", 1)); // never waits, nothing yet
    f.subscribe_strike_list("EURUSD", 1);
    std::optional<double> payout;
    // The predicate stores the payout it finds, so the value checked next is the one that ended
    // the polling and not a second read.
    ASSERT_TRUE(eventually([&] { return (payout = f.get_digital_current_profit("EURUSD", 1)).has_value(); }));
    // Digital payouts come back in percent, 87.0, unlike the fractions of get_all_profit().
    EXPECT_NEAR(*payout, 87.0, 1e-9);
    f.unsubscribe_strike_list("EURUSD", 1);
    EXPECT_TRUE(
        m_sim->wait_for_frame([](const nlohmann::json& fr) { return fr.value("name", "") == "unsubscribeMessage"; },
            std::chrono::seconds(5)));
    // Quotes already on their way may refill the table after an unsubscribe,
    // so the missing quotes are shown on an asset whose quotes never came.
    EXPECT_THROW(f.unsubscribe_strike_list("GBPUSD", 1), FacadeError);
    EXPECT_THROW(f.subscribe_strike_list("NOSUCHASSET", 1), FacadeError);
}

TEST_F(FacadeLoopback, OneCallersUnsubscribeLeavesAnotherCallersQuotes)
{
    BrokerFacade& f = connected();
    // Two identical subscriptions stand for two callers sharing one stream.
    f.subscribe_strike_list("EURUSD", 1);
    f.subscribe_strike_list("EURUSD", 1);
    ASSERT_TRUE(eventually([&] { return f.get_digital_current_profit("EURUSD", 1).has_value(); }));
    // Emptied here so that the loop below sees only frames that came after both subscriptions.
    m_sim->clear_received_frames();

    f.unsubscribe_strike_list("EURUSD", 1);
    EXPECT_TRUE(f.get_digital_current_profit("EURUSD", 1).has_value());
    for (const auto& text : m_sim->received_frames()) {
        EXPECT_EQ(text.find("unsubscribeMessage"), std::string::npos) << text;
    }
    // The last subscriber leaves, and only now must the broker be told.
    f.unsubscribe_strike_list("EURUSD", 1);
    EXPECT_TRUE(
        m_sim->wait_for_frame([](const nlohmann::json& fr) { return fr.value("name", "") == "unsubscribeMessage"; },
            std::chrono::seconds(5)));
}

TEST_F(FacadeLoopback, CandlesAreTheWalksCandlesEndingAtTheAskedTime)
{
    BrokerFacade& f = connected();
    // For an end of 1000030 the remainder by 60 is 10, so the last candle starts at 1000020 and
    // the first of the ten at 1000020 - 540 = 999480. The added 0.7 must not change that.
    const auto end = static_cast<std::int64_t>(f.get_server_timestamp()) - 600;
    const json candles = f.get_candles("EURUSD", 60, 10, static_cast<double>(end) + 0.7);
    ASSERT_TRUE(candles.is_array());
    ASSERT_EQ(candles.size(), 10u);
    const std::int64_t lastFrom = end - end % 60;
    EXPECT_EQ(candles.back()["from"], lastFrom);
    EXPECT_EQ(candles.front()["from"], lastFrom - 9 * 60);
    const nlohmann::json expected = m_market->walk().candle(1, 60, lastFrom, end);
    EXPECT_EQ(candles.back()["open"].get<double>(), expected["open"].get<double>());
    EXPECT_EQ(candles.back()["close"].get<double>(), expected["close"].get<double>());
}

TEST_F(FacadeLoopback, CandlesForAnUnknownAssetFailOnceWithoutReconnecting)
{
    BrokerFacade& f = connected();
    // Taken before the failing call: an unchanged count shows that the error was not met with a
    // new login.
    const int logins = m_sim->login_count();
    EXPECT_THROW(f.get_candles("NOSUCHASSET", 60, 10, f.get_server_timestamp()), FacadeError);
    EXPECT_EQ(m_sim->login_count(), logins);
    EXPECT_TRUE(f.check_connect());
}

TEST_F(FacadeLoopback, SharedCandleStreamSurvivesOneCallersStop)
{
    BrokerFacade& f = connected();
    // An empty optional means success; a value carries the reason for a failure. The second start
    // stands for another caller, and the single stop below ends just one of the two.
    EXPECT_FALSE(f.start_candles_stream("EURUSD", 1, 10).has_value());
    EXPECT_FALSE(f.start_candles_stream("EURUSD", 1, 10).has_value());
    EXPECT_FALSE(f.stop_candles_stream("EURUSD", 1).has_value());

    // The other caller still gets fresh candles.
    auto count = [&] { return std::get<json>(f.get_realtime_candles("EURUSD", 1)).size(); };
    const auto before = std::get<json>(f.get_realtime_candles("EURUSD", 1));
    // Moves the simulated market on by three seconds, so one-second candles come due without a
    // real wait of that length.
    m_market->advance(std::chrono::seconds(3));
    EXPECT_TRUE(eventually([&] { return std::get<json>(f.get_realtime_candles("EURUSD", 1)) != before; }));
    EXPECT_LE(count(), 10u);

    // 45 seconds is not a size the facade accepts, so the call answers with a text instead of
    // throwing.
    const auto refused = f.start_candles_stream("EURUSD", 45, 10);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, "**error** start_candles_stream please input right size");
}

TEST_F(FacadeLoopback, TechnicalIndicatorsAreTheBrokersList)
{
    BrokerFacade& f = connected();
    const json indicators = f.get_technical_indicators("EURUSD");
    ASSERT_TRUE(indicators.is_array());
    ASSERT_FALSE(indicators.empty());
    for (const auto& item : indicators) {
        for (const char* key : { "name", "candle_size", "action", "value", "group" }) {
            EXPECT_TRUE(item.contains(key)) << key;
        }
    }
    EXPECT_THROW(f.get_technical_indicators("NOSUCHASSET"), FacadeError);
}

} // namespace
} // namespace robo::test
