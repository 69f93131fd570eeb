/*
 * Covers the digital option calls of the facade: ordering a ready instrument, reading results,
 * selling, strike lists and the value of a position after sale. Some tests trade on the simulated
 * market, while others push handmade frames so that strikes and bids are known exactly. Switches
 * and silent names on the simulator make it refuse or stay mute, which shows how the facade
 * reports each failure. Tests that wait out a missing answer shorten the matching timing before
 * they connect.
 */
#include "FacadeLoopback.h"

#include "brokerapi/Constants.h"
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokersim/SimMarket.h"
#include "support/ShiftedClock.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace robo::test {
namespace {

using json = FacadeJson;

TEST_F(FacadeLoopback, ReadyInstrumentOrderCountsOnlyAnOrderIdAsSuccess)
{
    FacadeTimings quick;
    quick.digital_order = std::chrono::duration<double>(2.0);
    BrokerFacade& f = connected(quick);
    // Integer division drops the seconds and five minutes are added, so 12:04:29 gives 12:09:00.
    const auto expiry = static_cast<std::int64_t>(f.get_server_timestamp()) / 60 * 60 + 300;
    const std::string instrument = digital_instrument_id("EURUSD", expiry, 5, 'C');

    const FlaggedReply placed = f.buy_digital(10.0, instrument);
    EXPECT_TRUE(placed.check);
    EXPECT_TRUE(placed.value.is_number_integer());

    // A refusal keeps the broker's message object as the value, so check is what tells it from a
    // success.
    m_market->switches().refuse_orders("Not enough money");
    const FlaggedReply refused = f.buy_digital(10.0, instrument);
    EXPECT_FALSE(refused.check);
    EXPECT_EQ(refused.value["message"], "Not enough money");

    // With the broker mute the call ends at its two-second bound, and the value is the facade's
    // own text instead of a broker message.
    m_sim->scenario().silent_names.insert("sendMessage/digital-options.place-digital-option");
    const FlaggedReply lost = f.buy_digital(10.0, instrument);
    EXPECT_FALSE(lost.check);
    EXPECT_EQ(lost.value, "buy_digital loss digital_option_placed_id");
}

TEST_F(FacadeLoopback, BothDigitalResultReadersAgreeOnASettledOrder)
{
    // The 90 percent payout explains the expected figures: a stake of 10 wins 9.0, and a loss
    // costs the whole 10.
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 90));
    BrokerFacade& f = connected();
    for (const auto& [outcome, profit] :
        std::vector<std::pair<std::string, double>> { { "win", 9.0 }, { "loose", -10.0 } }) {
        SCOPED_TRACE(outcome);
        m_market->switches().force_outcome(outcome);
        const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "call", 1);
        ASSERT_TRUE(placed.check) << placed.value.dump();
        const std::int64_t order = placed.value.get<std::int64_t>();
        // Moves the clock shared by facade and broker far past the end of a one-minute option,
        // then ticks the market at once so that it can settle.
        pass_time(std::chrono::seconds(200));
        // The facade learns the server time from periodic messages and lags after the jump. The
        // next round places another order, which needs both clocks to agree, so the loop waits for
        // it to catch up.
        ASSERT_TRUE(
            eventually([&] { return f.get_server_timestamp() >= static_cast<double>(m_market->now_seconds()); }));
        const auto polled = f.check_win_digital(order, 0.05);
        ASSERT_TRUE(polled);
        EXPECT_DOUBLE_EQ(*polled, profit);
        const auto pushed = f.check_win_digital_v2(order);
        ASSERT_TRUE(pushed && pushed->closed);
        EXPECT_DOUBLE_EQ(pushed->profit.as_double(), profit);
    }
}

TEST_F(FacadeLoopback, SellingADigitalPositionAnswersThePositionClosedMessage)
{
    FacadeTimings quick;
    // The last sale below gets no answer and waits out this bound.
    quick.reply = std::chrono::duration<double>(2.0);
    BrokerFacade& f = connected(quick);
    const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "put", 5);
    ASSERT_TRUE(placed.check);
    // A sale names the position by its external id, not by the order id, and that id arrives in a
    // separate frame which may come after the order's answer.
    const json positionId = position_frame(f, placed.value.get<std::int64_t>())["msg"]["external_id"];
    ASSERT_FALSE(positionId.is_null());

    const json sold = f.sell_digital_option(positionId);
    EXPECT_EQ(sold.value("name", ""), "position-closed");
    EXPECT_EQ(sold["msg"]["status"], "closed");
    EXPECT_EQ(json(sent("digital-options.close-position").back()["msg"]["body"]["position_id"]), positionId);

    m_sim->scenario().silent_names.insert("sendMessage/digital-options.close-position");
    // A missing answer gives null, not an exception.
    EXPECT_TRUE(f.sell_digital_option(positionId).is_null());
}

TEST_F(FacadeLoopback, StrikeListIsKeyedBySixDecimalStrikesAndPricedFromTheQuotes)
{
    // Early in a minute, so both lists belong to the same expiration.
    const ShiftedClockScope at(make_datetime(2026, 6, 10, 10, 4, 5));
    BrokerFacade& f = connected();
    const ReplyPair list = f.get_strike_list("EURUSD", 1);
    ASSERT_TRUE(list.second.is_object()) << list.first.dump();
    ASSERT_FALSE(list.second.empty());
    for (const auto& [strike, sides] : list.second.items()) {
        // The dot and six decimals make seven characters: "1.100000" has length 8 with its dot at
        // index 1.
        EXPECT_EQ(strike.size() - strike.find('.'), 7u) << strike;
        EXPECT_TRUE(sides.contains("call") && sides.contains("put"));
    }

    // The prices come from pushed quotes, so the subscription has to precede the read.
    f.subscribe_strike_list("EURUSD", 1);
    const json priced = f.get_realtime_strike_list("EURUSD", 1);
    ASSERT_FALSE(priced.empty());
    for (const auto& [strike, sides] : priced.items()) {
        // Only containment is asked for, so a strike without a quote may be absent from the priced
        // list.
        EXPECT_TRUE(list.second.contains(strike));
        EXPECT_TRUE(sides["call"]["profit"].is_number());
        EXPECT_EQ(sides["put"]["id"], list.second[strike]["put"]);
    }
    f.unsubscribe_strike_list("EURUSD", 1);
}

TEST_F(FacadeLoopback, UnreadableStrikeListGivesTheMessageWithoutAMap)
{
    BrokerFacade& f = connected();
    // Answers with one entry that has the bare value "987" and a call side but no put, under the
    // request id of the question so that the facade accepts it as the reply.
    m_sim->add_ws_handler("sendMessage/get-strike-list", [](sim::SimConnection& conn, const nlohmann::json& frame) {
        sim::SimBroker::reply(conn, "strike-list",
            { { "strike", { { { "value", "987" }, { "call", { { "id", "c" } } } } } }, { "expiration", 1 } },
            frame["request_id"]);
    });
    const ReplyPair list = f.get_strike_list("EURUSD", 1);
    EXPECT_EQ(list.first.value("name", ""), "strike-list");
    EXPECT_TRUE(list.second.is_null());
}

// One row of the sale value table: the position's side and strikes, whether the lower instrument
// is quoted, and the profit that must result.
struct SaleCase
{
    // Becomes the suffix of the test's name, so GoogleTest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* side; // "C" or "P", or another letter for an id without a side
    double K, L, U; // strikes
    bool lowerQuoted; // a bid of the lower instrument came
    double expected;
};

// Bids: lower 40, upper 60; count 2, rate 1, bought for 10.
class SaleValue : public FacadeLoopback, public ::testing::WithParamInterface<SaleCase>
{
};

// Places no order: the pushed position frame introduces the order id and the pushed quotes supply
// the bids, after which the facade has to combine the two.
TEST_P(SaleValue, FollowsTheBrokersBidInterpolation)
{
    const SaleCase& c = GetParam();
    BrokerFacade& f = connected();
    const std::int64_t order = 880001;
    const std::string instrument = std::string("doEURUSD202010151305PT1M") + c.side + "SPT";
    // Strikes travel as whole millionths, 1.10 as 1100000. Rounding matters because 1.10 has no
    // exact binary form and truncation could lose one unit.
    auto millionths = [](double v) { return static_cast<std::int64_t>(std::llround(v * 1e6)); };
    m_sim->push_frame(json { { "name", "position-changed" }, { "microserviceName", "portfolio" },
        { "msg",
            { { "source", "digital-options" }, { "instrument_id", instrument },
                { "raw_event",
                    { { "order_ids", { order } }, { "instrument_underlying", "EURUSD" }, { "buy_amount", 10 },
                        { "sell_amount", 0 }, { "count", 2 }, { "instrument_strike_value", millionths(c.K) },
                        { "currency_rate", 1 },
                        { "extra_data",
                            { { "lower_instrument_strike", millionths(c.L) },
                                { "upper_instrument_strike", millionths(c.U) }, { "lower_instrument_id", "LOWER" },
                                { "upper_instrument_id", "UPPER" } } } } } } } });
    // The ask differs from both bids, so reading it by mistake would show: AtLowerStrike would
    // give 50 * 2 - 10 = 90 instead of 70.
    json quotes = json::array({ json { { "symbols", { "UPPER" } }, { "price", { { "ask", 50 }, { "bid", 60 } } } } });
    if (c.lowerQuoted) {
        quotes.push_back(json { { "symbols", { "LOWER" } }, { "price", { { "ask", 50 }, { "bid", 40 } } } });
    }
    // The timestamp and the period of 60 seconds express the same expiry and duration as
    // 202010151305 and PT1M in the instrument id; change them together.
    m_sim->push_frame(json { { "name", "instrument-quotes-generated" },
        { "msg",
            { { "active", *brokerapi::active_id("EURUSD") },
                { "expiration", { { "period", 60 }, { "timestamp", 1602767100 } } }, { "quotes", quotes } } } });

    const auto value = f.get_digital_spot_profit_after_sale(order);
    // An id without a call or put letter yields a pair of false and an error text, so the expected
    // number of that row is not read.
    if (std::string("CP").find(c.side) == std::string::npos) {
        ASSERT_TRUE(std::holds_alternative<ReplyPair>(value));
        EXPECT_EQ(std::get<ReplyPair>(value).first, false);
        EXPECT_EQ(std::get<ReplyPair>(value).second, "get_digital_spot_profit_after_sale position error" + instrument);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<json>(value));
    ASSERT_TRUE(std::get<json>(value).is_number()) << std::get<json>(value).dump();
    EXPECT_NEAR(std::get<json>(value).get<double>(), c.expected, 1e-9);
}

// The notes on the rows inside and above the band stop at the value of one unit; the expected
// figure doubles it for the count and takes off the 10 paid. InsideCall gives 115 * 2 - 10 = 220.
// Its 0.5 is the strike's place in the band, (1.10 - 1.09) / (1.11 - 1.09).
INSTANTIATE_TEST_SUITE_P(Cases, SaleValue,
    ::testing::Values(
        // At the lower strike the lower bid alone prices it: 40 * 2 - 10.
        SaleCase { "AtLowerStrike", "C", 1.10, 1.10, 1.11, true, 70.0 },
        // Never quoted: the bid counts as 0.
        SaleCase { "LowerNeverQuoted", "C", 1.10, 1.10, 1.11, false, -10.0 },
        // Inside, call: f = 40 + 0.5 * 20 = 50, k = K; 60 + 1.10 * 50 = 115.
        SaleCase { "InsideCall", "C", 1.10, 1.09, 1.11, true, 220.0 },
        // Inside, put: k = 0.5, f = 40 - 60; 60 + 0.5 * -20 = 50.
        SaleCase { "InsidePut", "P", 1.10, 1.09, 1.11, true, 90.0 },
        // Above the band, put: k = 0.5, f = |60 - 40|; 60 + 0.5 * 20 = 70.
        SaleCase { "AbovePut", "P", 1.12, 1.09, 1.11, true, 130.0 },
        SaleCase { "NoSide", "X", 1.10, 1.10, 1.11, true, 0.0 }),
    [](const ::testing::TestParamInfo<SaleCase>& info) { return std::string(info.param.name); });

// Both band strikes are 1.09 while the position's strike is 1.10. The width to interpolate over is
// zero and the strike is not the lower one, so no value can be computed and the call must throw.
TEST_F(FacadeLoopback, SaleValueOfAnEmptyStrikeBandFails)
{
    BrokerFacade& f = connected();
    m_sim->push_frame(json { { "name", "position-changed" }, { "microserviceName", "portfolio" },
        { "msg",
            { { "source", "digital-options" }, { "instrument_id", "doEURUSD202010151305PT1MCSPT" },
                { "raw_event",
                    { { "order_ids", { 880002 } }, { "instrument_underlying", "EURUSD" }, { "buy_amount", 10 },
                        { "sell_amount", 0 }, { "count", 2 }, { "instrument_strike_value", 1100000 },
                        { "currency_rate", 1 },
                        { "extra_data",
                            { { "lower_instrument_strike", 1090000 }, { "upper_instrument_strike", 1090000 },
                                { "lower_instrument_id", "LOWER" }, { "upper_instrument_id", "UPPER" } } } } } } } });
    EXPECT_THROW(f.get_digital_spot_profit_after_sale(880002), FacadeError);
}

} // namespace
} // namespace robo::test
