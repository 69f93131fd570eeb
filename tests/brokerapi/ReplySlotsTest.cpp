/*
 * Checks which of the client's stored replies belong to one client object and which are shared by
 * all of them, without opening a connection. Clients are built with no hosts, values are written
 * through one and looked for through another. The shared state lives in process-wide objects,
 * which the fixture resets before each test.
 */
#include "brokerapi/BrokerAPI.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/objects/Profile.h"

#include <gtest/gtest.h>

namespace robo::brokerapi {
namespace {

class ReplySlotsTest : public ::testing::Test
{
protected:
    // Both objects outlive a test, so without the reset a value left by one test could satisfy or
    // break the next.
    void SetUp() override
    {
        ReplySlots::shared().reset_for_tests();
        GlobalValue::instance().reset_for_tests();
    }
    static std::unique_ptr<BrokerAPI> client()
    {
        return std::make_unique<BrokerAPI>("", "a@b.test", "pw", BrokerHosts {});
    }
};

TEST_F(ReplySlotsTest, WholeAnswersBelongToTheirClientKeyedSlotsToEveryone)
{
    // The inner block ends the first client's lock before the second client takes one.
    auto old = client();
    {
        auto lock = old->lock_slots();
        old->answers().order_data = Json { { "status", 2000 } };
        old->reply_slots().socket_option_closed[Json(7)] = Json { { "name", "socket-option-closed" } };
        old->reply_slots().position[Json(123)] = Json::object();
        old->profile().set_msg(Json { { "id", 1 } });
    }
    auto fresh = client(); // a reconnection makes a new client object
    auto lock = fresh->lock_slots();
    EXPECT_TRUE(fresh->answers().order_data.is_null());
    // This answer starts as an empty array and not as null, unlike order_data, so code that tests
    // for "no answer yet" must treat the two differently.
    EXPECT_EQ(fresh->answers().api_option_init_all_result, Json::array());
    EXPECT_TRUE(fresh->reply_slots().socket_option_closed.count(Json(7)));
    EXPECT_TRUE(fresh->reply_slots().position.count(Json(123)));
    EXPECT_FALSE(fresh->reply_slots().position.count(Json("123"))); // 123 and "123" are different keys
    EXPECT_TRUE(fresh->profile().msg().has_value());
}

TEST_F(ReplySlotsTest, OrderMapIsSharedByEveryClient)
{
    auto a = client();
    auto b = client();
    auto lock = a->lock_slots();
    // Written through one client and found through the other, under the lock taken from the first.
    a->buy_multi_option()["1"] = Json { { "id", 10 } };
    EXPECT_TRUE(b->buy_multi_option().count("1"));
}

TEST_F(ReplySlotsTest, PropertyReadsMakeNewChannelsAndSendNothing)
{
    auto api = client();
    auto first = api->getcandles();
    auto second = api->getcandles();
    EXPECT_NE(static_cast<void*>(&first), static_cast<void*>(&second));
    // Until a connection is opened, asking for the WebSocket throws instead of returning something
    // empty.
    EXPECT_THROW(api->websocket(), std::logic_error); // nothing was opened by reading them
}

TEST_F(ReplySlotsTest, BalanceIdBelongsToTheAccountOfTheConnection)
{
    auto& global = GlobalValue::instance();
    // Binding the same account again keeps the balance id 11, as after a reconnection. Binding
    // another account clears it, so that one account's balance is not used for the next.
    global.bind_account("a@b.test");
    EXPECT_TRUE(global.set_balance_id_if_none(11));
    EXPECT_FALSE(global.set_balance_id_if_none(22)); // the first profile decides
    global.bind_account("a@b.test");
    EXPECT_EQ(global.balance_id(), 11);
    global.bind_account("c@d.test");
    EXPECT_EQ(global.balance_id(), std::nullopt);
}

} // namespace
} // namespace robo::brokerapi
