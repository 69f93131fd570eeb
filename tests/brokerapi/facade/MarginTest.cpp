/*
 * Follows margin orders through the facade: placing, changing, closing and querying them, and the
 * ways each step can fail. On success an order's reply carries its id, which the later calls use
 * to find the position. Failures the broker reports and answers that never come are returned as
 * values with check unset, whereas an unknown asset throws. The last test uses a digital order to
 * see which position id a close request carries.
 */
#include "FacadeLoopback.h"

#include <nlohmann/json.hpp>

namespace robo::test {
namespace {

using json = FacadeJson;

// Places the same forex buy each time with the optional arguments empty and the flags off, so that
// tests differ in the order type alone.
FlaggedReply place(BrokerFacade& f, const std::string& type = "market")
{
    return f.buy_order("forex", "EURUSD", "buy", 100.0, 50, type, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, false, false, false);
}

TEST_F(FacadeLoopback, MarginOrderLivesFromPlacementToClose)
{
    BrokerFacade& f = connected();
    const FlaggedReply placed = place(f);
    ASSERT_TRUE(placed.check) << placed.value.dump();
    const std::int64_t order = placed.value.get<std::int64_t>();

    const FlaggedReply position = f.get_position(order);
    ASSERT_TRUE(position.check);
    EXPECT_EQ(position.value["position"]["status"], "open");
    const FlaggedReply open = f.get_positions("forex");
    ASSERT_TRUE(open.check);
    EXPECT_EQ(open.value["positions"].size(), 1u);

    // Even in "position_id" mode the caller passes the order id; the facade looks up the position
    // itself. The second percent pair is the take profit, as the reply's 20 confirms.
    const FlaggedReply changed = f.change_order("position_id", order, "percent", 10, "percent", 20, false, true);
    EXPECT_TRUE(changed.check) << changed.value.dump();
    EXPECT_EQ(changed.value["take_profit_value"], 20);
    EXPECT_TRUE(f.change_auto_margin_call("order_id", order, true).check);

    EXPECT_TRUE(f.close_position(order));
    // Closing again is answered with false, not with an exception.
    EXPECT_FALSE(f.close_position(order));
    const FlaggedReply history = f.get_position_history("forex");
    ASSERT_TRUE(history.check);
    EXPECT_EQ(history.value["positions"].size(), 1u);
    EXPECT_TRUE(f.get_position_history_v2("forex", 10, 0, 0, 0).check);
    // The order was filled and closed, so there is nothing left to cancel.
    EXPECT_FALSE(f.cancel_order(order));
}

TEST_F(FacadeLoopback, MarginQueriesAnswerTheBrokersMessage)
{
    BrokerFacade& f = connected();
    EXPECT_TRUE(f.get_pending("forex").check);
    EXPECT_TRUE(f.get_available_leverages("forex", "EURUSD").check);
    // The asset name is translated to its numeric id before it is sent.
    EXPECT_EQ(sent("get-available-leverages").back()["msg"]["body"]["actives"][0], *brokerapi::active_id("EURUSD"));
    EXPECT_TRUE(f.get_available_leverages("forex").check);
    const FlaggedReply fee = f.get_overnight_fee("forex", "EURUSD");
    ASSERT_TRUE(fee.check);
    EXPECT_TRUE(fee.value.contains("long"));
    EXPECT_THROW(f.get_overnight_fee("forex", "NOSUCHASSET"), FacadeError);
}

TEST_F(FacadeLoopback, MarginFailuresAreValues)
{
    FacadeTimings quick;
    // Bounds both waits that cannot succeed here: the fill of the limit order and the muted
    // positions query.
    quick.reply = std::chrono::duration<double>(0.3);
    BrokerFacade& f = connected(quick);
    struct Case
    {
        const char* id_name;
        std::int64_t order;
        const char* text;
    };
    // Both cases fail inside the facade, the first on the id name and the second because the order
    // has no known position.
    for (const Case& c : { Case { "id", 1, "change_order input error ID_Name" },
             Case { "position_id", 424242, "change_order fail to get position_id" } }) {
        const FlaggedReply r = f.change_order(c.id_name, c.order, nullptr, nullptr, nullptr, nullptr, false, false);
        EXPECT_FALSE(r.check);
        EXPECT_EQ(r.value, c.text);
    }
    // Has to stand before the "order_id" call, whose failure is the broker's own answer.
    EXPECT_TRUE(sent("change-tpsl").empty());
    const FlaggedReply unknown = f.change_order("order_id", 424242, nullptr, nullptr, nullptr, nullptr, false, false);
    EXPECT_FALSE(unknown.check);
    EXPECT_EQ(unknown.value.value("status", 0), 4004);

    // A limit order stays pending: the wait for its fill ends at the bound.
    const FlaggedReply pending = place(f, "limit");
    EXPECT_FALSE(pending.check);
    EXPECT_TRUE(pending.value.is_null());

    // A refusal gives the broker's text, which sets it apart from the null value of the pending
    // order above.
    m_market->switches().refuse_orders("Margin too low");
    const FlaggedReply rejected = place(f);
    EXPECT_FALSE(rejected.check);
    EXPECT_EQ(rejected.value, "Margin too low");

    m_sim->scenario().silent_names.insert("sendMessage/get-positions");
    EXPECT_FALSE(f.get_positions("forex").check);
}

TEST_F(FacadeLoopback, SecondCloseReadsThePositionFromTheOrdersMessages)
{
    BrokerFacade& f = connected();
    // Nothing known of the order: nothing to close, nothing sent.
    EXPECT_FALSE(f.close_position_v2(424242));
    EXPECT_TRUE(sent("close-position").empty());

    const FlaggedReply placed = f.buy_digital_spot("EURUSD", 10.0, "call", 5);
    ASSERT_TRUE(placed.check);
    const std::int64_t order = placed.value.get<std::int64_t>();
    // Waits for the position frame, because the close below takes its id from the order's
    // messages.
    const json external = position_frame(f, order)["msg"]["external_id"];
    ASSERT_FALSE(external.is_null());
    // The margin desk holds no digital positions, so it refuses; what counts is the id asked for.
    EXPECT_FALSE(f.close_position_v2(order));
    ASSERT_FALSE(sent("close-position").empty());
    EXPECT_EQ(json(sent("close-position").back()["msg"]["body"]["position_id"]), external);

    const json byPosition = f.get_digital_position_by_position_id(external);
    // The external id leads back to the order it came from, which ties the two lookups together.
    EXPECT_EQ(byPosition["msg"]["position"]["orders"][0]["id"], order);
}

} // namespace
} // namespace robo::test
