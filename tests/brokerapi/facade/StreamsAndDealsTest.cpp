/*
 * Follows the facade's subscriptions from start to stop, and across a reconnect, by comparing its
 * stored values with the frames the simulated broker received. The reconnect tests share one path:
 * start a stream, call connect() again, wait for the closing "setOptions" frame, and then count
 * what was sent since that login. A running stream must be sent again once, and a stopped one not
 * at all. The remaining tests cover buffers filled by pushes, options listed as opened elsewhere,
 * and user queries that are repeated until an answer serves.
 */
#include "FacadeLoopback.h"

#include <nlohmann/json.hpp>

namespace robo::test {
namespace {

using json = FacadeJson;

// Shortens the facade's pause and its answer bounds so that repeated asking and reconnects stay
// quick. It returns a copy, which lets a test narrow one more bound for itself.
FacadeTimings quick_pauses()
{
    FacadeTimings quick;
    quick.suspend = std::chrono::duration<double>(0.02);
    quick.reply = std::chrono::duration<double>(2.0);
    quick.mood_start = std::chrono::duration<double>(2.0);
    return quick;
}

TEST_F(FacadeLoopback, MoodStreamIsRememberedOnceAndRestartedAsTurboAfterAReconnect)
{
    BrokerFacade& f = connected(quick_pauses());
    // With no stream started there is no mood to give, and the call throws instead of returning a
    // default.
    EXPECT_THROW(f.get_traders_mood("EURUSD"), FacadeError);
    EXPECT_TRUE(f.start_mood_stream("EURUSD", "binary-option"));
    // The second start succeeds too, but must not be remembered twice: the reconnect below would
    // then send two subscriptions.
    EXPECT_TRUE(f.start_mood_stream("EURUSD", "binary-option"));
    EXPECT_EQ(f.get_traders_mood("EURUSD"), 0.5);
    EXPECT_EQ(f.get_all_traders_mood().size(), 1u);

    // connect() returns after its stream restarts; "setOptions" is the last frame it sends.
    ASSERT_TRUE(f.connect().check);
    // Once the last frame of the reconnect is in, the restart frames before it are in as well, so
    // the count taken next is final.
    ASSERT_TRUE(eventually([&] { return !sent_since_login("setOptions").empty(); }, m_sim->activity()));
    const auto restarted = sent_since_login("traders-mood-changed");
    ASSERT_EQ(restarted.size(), 1u);
    // The stream was started for "binary-option", yet the restart asks for "turbo-option".
    EXPECT_EQ(restarted[0]["msg"]["params"]["routingFilters"]["instrument"], "turbo-option");

    f.stop_mood_stream("EURUSD");
    // Two frames since the login: the restart, and now the unsubscribe.
    ASSERT_TRUE(eventually([&] { return sent_since_login("traders-mood-changed").size() == 2; }, m_sim->activity()));
    EXPECT_EQ(sent_since_login("traders-mood-changed").back()["name"], "unsubscribeMessage");
    // Stopping ends the stream but keeps the last value readable.
    EXPECT_EQ(f.get_traders_mood("EURUSD"), 0.5);
    ASSERT_TRUE(f.connect().check);
    ASSERT_TRUE(eventually([&] { return !sent_since_login("setOptions").empty(); }, m_sim->activity()));
    EXPECT_TRUE(sent_since_login("traders-mood-changed").empty());
}

TEST_F(FacadeLoopback, MoodStreamWithoutValueEndsAtItsBound)
{
    FacadeTimings quick = quick_pauses();
    quick.mood_start = std::chrono::duration<double>(0.2);
    BrokerFacade& f = connected(quick);
    // The subscription goes unanswered, so no value arrives and the start returns false after 0.2
    // s.
    m_sim->scenario().silent_names.insert("subscribeMessage/traders-mood-changed");
    EXPECT_FALSE(f.start_mood_stream("EURUSD"));
}

TEST_F(FacadeLoopback, TopAssetsAndCommissionsAreReadFromTheirStreams)
{
    BrokerFacade& f = connected();
    // Before a subscription both reads give something empty, null or an empty map, and do not
    // throw. That is what lets the polls below wait for the first value.
    EXPECT_TRUE(f.get_top_assets_updated("forex").is_null());
    EXPECT_TRUE(f.get_commission_change("turbo-option").empty());
    f.subscribe_top_assets_updated("forex");
    f.subscribe_commission_changed("turbo-option");
    ASSERT_TRUE(eventually([&] { return !f.get_top_assets_updated("forex").is_null(); }));
    ASSERT_TRUE(eventually([&] { return !f.get_commission_change("turbo-option").empty(); }));
    const auto changes = f.get_commission_change("turbo-option");
    ASSERT_EQ(changes.begin()->second.size(), 1u);
    EXPECT_EQ(changes.begin()->second.begin()->second, 2);
    f.unsubscribe_top_assets_updated("forex");
    f.unsubscribe_commission_changed("turbo-option");
    // Index 0 is the subscription and index 1 the frame that ended it.
    EXPECT_EQ(sent_at_least("top-assets-updated", 2).at(1)["name"], "unsubscribeMessage");
}

TEST_F(FacadeLoopback, AllSizeCandleStreamStartsStopsAndIsRestartedAfterAReconnect)
{
    BrokerFacade& f = connected(quick_pauses());
    const FacadeStatus started = f.start_candles_all_size_stream("EURUSD");
    EXPECT_TRUE(started.check) << started.reason.value_or("");
    ASSERT_TRUE(f.connect().check);
    ASSERT_TRUE(eventually([&] { return !sent_since_login("setOptions").empty(); }, m_sim->activity()));
    // Exactly one frame: the restart covers all sizes with a single subscription.
    EXPECT_EQ(sent_since_login("candles-generated").size(), 1u);
    EXPECT_TRUE(f.stop_candles_all_size_stream("EURUSD"));

    ASSERT_TRUE(f.connect().check);
    ASSERT_TRUE(eventually([&] { return !sent_since_login("setOptions").empty(); }, m_sim->activity()));
    EXPECT_TRUE(sent_since_login("candles-generated").empty());
}

TEST_F(FacadeLoopback, AllSizeCandleStreamWithoutCandlesGivesItsLateText)
{
    FacadeTimings quick = quick_pauses();
    quick.stream_start = std::chrono::duration<double>(0.2);
    BrokerFacade& f = connected(quick);
    m_sim->scenario().silent_names.insert("subscribeMessage/candles-generated");
    const FacadeStatus late = f.start_candles_all_size_stream("EURUSD");
    EXPECT_FALSE(late.check);
    // The text is fixed and names 10 seconds, although the bound here is 0.2.
    EXPECT_EQ(late.reason, "**error** fail EURUSD start_candles_all_size_stream late for 10 sec");
}

TEST_F(FacadeLoopback, CandleStreamOfAllSizesPreloadsEverySize)
{
    BrokerFacade& f = connected(quick_pauses());
    // As a word instead of a number, "every" is turned down with the same text as a wrong size,
    // while "all" is accepted.
    const auto wrong = f.start_candles_stream("EURUSD", std::string("every"), 3);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->reason, "**error** start_candles_stream please input right size");
    EXPECT_FALSE(f.start_candles_stream("EURUSD", std::string("all"), 3));
    const json store = f.get_all_realtime_candles();
    ASSERT_TRUE(store.contains("EURUSD"));
    // One entry for each size the facade offers, and already there when the start returns, so no
    // polling is needed.
    EXPECT_EQ(store["EURUSD"].size(), BrokerFacade::candle_sizes().size());
    EXPECT_FALSE(store["EURUSD"]["60"].empty());
    EXPECT_FALSE(f.stop_candles_stream("EURUSD", std::string("all")));
}

TEST_F(FacadeLoopback, LiveDealBuffersKeepTheNewestFirst)
{
    BrokerFacade& f = connected();
    f.subscribe_live_deal("live-deal-digital-option");
    EXPECT_EQ(sent_at_least("live-deal-digital-option", 1).at(0)["msg"]["version"], "2.0");
    EXPECT_TRUE(f.get_live_deal("never-seen").empty());
    EXPECT_THROW(f.pop_live_deal("never-seen"), FacadeError);

    // The subscription's first deal, then A, B, A again.
    ASSERT_TRUE(eventually([&] { return f.get_live_deal("live-deal-digital-option").size() == 1; }));
    // Drops the deal that came with the subscription, so the count of 3 below stands for the
    // pushed deals alone.
    f.clear_live_deal("live-deal-digital-option");
    for (const char* deal : { "A", "B", "A" }) {
        m_sim->push("live-deal-digital-option", { { "deal", deal } });
    }
    ASSERT_TRUE(eventually([&] { return f.get_live_deal("live-deal-digital-option").size() == 3; }));
    // Pushed as A, B, A and kept newest first, the buffer reads newer A, B, older A.
    const auto deals = f.get_live_deal("live-deal-digital-option");
    EXPECT_EQ(deals[0]["deal"], "A");
    EXPECT_EQ(deals[1]["deal"], "B");

    // The newer A goes; the older one stays the oldest deal.
    f.remove_trade_live_deal("live-deal-digital-option", json { { "deal", "A" } });
    // pop takes from the old end. With the newer A removed the buffer is B, A, so A comes out
    // first and then B; had the older A been removed, B would have come first.
    EXPECT_EQ(f.pop_live_deal("live-deal-digital-option")["deal"], "A");
    EXPECT_EQ(f.pop_live_deal("live-deal-digital-option")["deal"], "B");
    // Both deals have been popped, and removing a deal that is not there throws.
    EXPECT_THROW(f.remove_trade_live_deal("live-deal-digital-option", json { { "deal", "A" } }), FacadeError);
    f.unscribe_live_deal("live-deal-digital-option");
    EXPECT_EQ(sent_at_least("live-deal-digital-option", 2).at(1)["name"], "unsubscribeMessage");
}

TEST_F(FacadeLoopback, OptionsOpenedElsewhereAreListedUntilRemoved)
{
    BrokerFacade& f = connected();
    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
    ASSERT_TRUE(placed.check);
    // Polled, because the order's entry in this list need not be there yet when buy() returns.
    ASSERT_TRUE(eventually([&] { return f.get_option_open_by_other_pc().count(placed.id) == 1; }));
    f.del_option_open_by_other_pc(placed.id);
    EXPECT_EQ(f.get_option_open_by_other_pc().count(placed.id), 0u);
    // The entry is gone after the first removal, so a second one throws instead of passing
    // silently.
    EXPECT_THROW(f.del_option_open_by_other_pc(placed.id), FacadeError);

    EXPECT_EQ(BrokerFacade::opcode_to_name(*brokerapi::active_id("EURUSD")), "EURUSD");
    EXPECT_THROW(BrokerFacade::opcode_to_name(987654321), FacadeError);
}

TEST_F(FacadeLoopback, UserQueriesAskAgainUntilTheAnswerServes)
{
    BrokerFacade& f = connected(quick_pauses());
    EXPECT_TRUE(f.get_user_profile_client(7).is_object());
    EXPECT_TRUE(f.get_users_availability(7).is_object());

    // The plain answer carries no success flag: asked again until the bound, then null.
    EXPECT_TRUE(f.request_leaderboard_userinfo_deals_client(7, 0).is_null());
    // More than one frame for a single call shows that the query was really repeated before it
    // gave up.
    EXPECT_GT(sent_at_least("request-leaderboard-userinfo-deals-client", 2).size(), 1u);

    // Gives the query an answer with the success flag from here on. It returns the request id of
    // the frame it answers, which ties the reply to the query.
    m_sim->add_ws_handler("sendMessage/request-leaderboard-userinfo-deals-client",
        [](sim::SimConnection& conn, const nlohmann::json& frame) {
            sim::SimBroker::reply(conn, "leaderboard-userinfo-deals-client",
                { { "isSuccessful", true }, { "result", { { "deals", 3 } } } }, frame["request_id"]);
        });
    EXPECT_EQ(f.request_leaderboard_userinfo_deals_client(7, 0)["isSuccessful"], true);
}

} // namespace
} // namespace robo::test
