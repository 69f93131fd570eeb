/*
 * Buys binary options from a simulated market through the facade and checks how orders and results
 * come back, including refusals, unknown ids and answers that never arrive. A settled result needs
 * a fixed order of steps: force the outcome, buy, move the market past the expiry with pass_time,
 * then wait until the facade's server time has caught up before reading. The switches on m_market
 * decide how orders end, while silent_names on m_sim suppresses answers. Tests that run into a
 * limit shorten it through FacadeTimings before connecting.
 */
#include "FacadeLoopback.h"

#include "brokersim/SimMarket.h"

#include <nlohmann/json.hpp>

namespace robo::test {
namespace {

using json = FacadeJson;

// The outcome serves twice, as the word forced on the market and as the word expected back. Profit
// is net of the stake: a win pays 10 * 0.8 = 8, a loss costs the full 10, and "equal" returns the
// stake for 0.
struct Settlement
{
    const char* outcome;
    double profit; // stake 10 at 80 %
};

// Every older result reader sees the same settled option the same way.
TEST_F(FacadeLoopback, SettledOptionReadsAlikeThroughEveryResultReader)
{
    ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 80));
    BrokerFacade& f = connected();
    for (const Settlement& c :
        { Settlement { "win", 8.0 }, Settlement { "loose", -10.0 }, Settlement { "equal", 0.0 } }) {
        SCOPED_TRACE(c.outcome);
        m_market->switches().force_outcome(std::string(c.outcome));
        const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
        ASSERT_TRUE(placed.check) << placed.id.dump();
        const std::int64_t id = placed.id.get<std::int64_t>();
        // A one-minute option has expired well within 200 seconds.
        pass_time(std::chrono::seconds(200));
        // pass_time moves the market's clock, but the facade learns the time from the broker, so
        // reading starts only once it has heard the new time.
        ASSERT_TRUE(
            eventually([&] { return f.get_server_timestamp() >= static_cast<double>(m_market->now_seconds()); }));

        const BinaryWinResult v3 = f.check_win_v3(id);
        EXPECT_EQ(v3.word, c.outcome);
        ASSERT_TRUE(v3.profit);
        EXPECT_DOUBLE_EQ(v3.profit->as_double(), c.profit);
        const auto v2 = f.check_win_v2(id, 0.05);
        ASSERT_TRUE(v2);
        EXPECT_DOUBLE_EQ(*v2, c.profit);
        EXPECT_EQ(f.check_win(id), c.outcome);
        const json closed = f.check_binary_order(id);
        EXPECT_EQ(closed.value("option_id", json()), id);
    }
    const json history = f.get_optioninfo(2);
    // Three options have settled by now, so a size of 2 shows that the argument limits the
    // history.
    EXPECT_EQ(history.value("msg", json()).value("result", json()).value("options", json()).size(), 2u);
}

TEST_F(FacadeLoopback, BetInfoOfAnUnknownOptionIsTheBrokersFlagWithoutData)
{
    BrokerFacade& f = connected();
    const ReplyPair info = f.get_betinfo(json(424242));
    EXPECT_EQ(info.first, false);
    EXPECT_TRUE(info.second.is_null());
    // A successful answer without the asked option is no result: the reader fails.
    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
    ASSERT_TRUE(placed.check);
    EXPECT_EQ(f.get_betinfo(placed.id).first, true);
}

// The broker's rule asks again after 10 s; a live connection is not torn down for that,
// and the asking ends.
TEST_F(FacadeLoopback, UnansweredBetInfoIsAskedAgainWithoutReconnectingAndEnds)
{
    FacadeTimings quick;
    quick.resend = std::chrono::duration<double>(0.1);
    quick.suspend = std::chrono::duration<double>(0.01);
    BrokerFacade& f = connected(quick);
    // Taken before the unanswered query; an equal count afterwards proves that no new login, and
    // so no reconnect, took place.
    const int logins = m_sim->login_count();
    m_sim->scenario().silent_names.insert("api_game_betinfo");
    const ReplyPair info = f.get_betinfo(json(424242));
    EXPECT_EQ(info.first, false);
    EXPECT_TRUE(info.second.is_null());
    // Two claims in one: at least three frames went out, so the query was really repeated, and the
    // total stops exactly at resend_tries.
    EXPECT_EQ(sent_at_least("api_game_betinfo", 3).size(), static_cast<std::size_t>(quick.resend_tries));
    EXPECT_EQ(m_sim->login_count(), logins);
}

TEST_F(FacadeLoopback, ResultReadersGiveUpAtTheirBound)
{
    FacadeTimings quick;
    quick.binary_result = std::chrono::duration<double>(2.0);
    quick.reply = std::chrono::duration<double>(2.0);
    BrokerFacade& f = connected(quick);
    // An empty option history is no history at all.
    EXPECT_THROW(f.check_win_v3(1), FacadeError);
    // This option is left to settle so that the history is no longer empty. The readers below then
    // give up because their own option has no result, not because of the empty history tested
    // above.
    ASSERT_TRUE(f.buy(10.0, "EURUSD", "put", 1).check);
    pass_time(std::chrono::seconds(200));
    ASSERT_TRUE(eventually([&] { return f.get_server_timestamp() >= static_cast<double>(m_market->now_seconds()); }));

    // Switched on only after the first option has settled; the next one stays open for good.
    m_market->switches().never_settle = true;
    const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "put", 1);
    ASSERT_TRUE(placed.check);
    const std::int64_t id = placed.id.get<std::int64_t>();
    // Each reader shows the missing result in its own form: an unset word, an empty optional or a
    // null value. None of them throws here.
    EXPECT_FALSE(f.check_win_v3(id).word);
    EXPECT_FALSE(f.check_win_v2(id, 0.05));
    EXPECT_TRUE(f.check_win(id).is_null());
    EXPECT_TRUE(f.check_binary_order(id).is_null());
}

TEST_F(FacadeLoopback, BuyMultiListsTheIdsInTheOrderOfThePositions)
{
    BrokerFacade& f = connected();
    // Three durations against two of everything else: uneven lengths come back as a FacadeStatus
    // with a reason, while the unknown asset below throws.
    const auto uneven = f.buy_multi({ 1, 1 }, { "EURUSD", "EURUSD" }, { "call", "put" }, { 1, 1, 1 });
    ASSERT_TRUE(std::holds_alternative<FacadeStatus>(uneven));
    EXPECT_EQ(std::get<FacadeStatus>(uneven).reason, "buy_multi error please input all same len");
    EXPECT_THROW(f.buy_multi({ 1, 1 }, { "EURUSD", "NOSUCHASSET" }, { "call", "put" }, { 1, 1 }), FacadeError);
    // The first position was valid, yet it was not sent either: the assets are resolved before any
    // order leaves.
    EXPECT_TRUE(sent("binary-options.open-option").empty());

    // Twelve positions reach two-digit indices, where text order (0, 1, 10, 11, 2) differs from
    // numeric order.
    const std::size_t n = 12;
    const auto result = f.buy_multi(std::vector<double>(n, 1.0), std::vector<std::string>(n, "EURUSD"),
        std::vector<std::string>(n, "call"), std::vector<int>(n, 1));
    ASSERT_TRUE(std::holds_alternative<std::vector<json>>(result));
    const auto& ids = std::get<std::vector<json>>(result);
    ASSERT_EQ(ids.size(), n);
    // The market numbers options as they come; position 10 comes after 9, not after 1.
    for (std::size_t i = 1; i < n; ++i) {
        ASSERT_TRUE(ids[i].is_number_integer());
        EXPECT_GT(ids[i].get<std::int64_t>(), ids[i - 1].get<std::int64_t>());
    }
}

TEST_F(FacadeLoopback, BuyMultiPutsNullForARefusedOrder)
{
    m_market->switches().refuse_orders("Trading is closed");
    BrokerFacade& f = connected();
    const auto result = f.buy_multi({ 1.0 }, { "EURUSD" }, { "call" }, { 1 });
    ASSERT_TRUE(std::holds_alternative<std::vector<json>>(result));
    // A refused order keeps its place as null, so the ids still line up with the positions passed
    // in.
    EXPECT_TRUE(std::get<std::vector<json>>(result).at(0).is_null());
}

TEST_F(FacadeLoopback, RemainingSecondsExistOnlyForTheListedDurations)
{
    BrokerFacade& f = connected();
    for (int duration : { 6, 20, 0 }) {
        const auto left = f.get_remaning(duration);
        // The result is a variant: text for a duration that is not listed, whole seconds for one
        // that is.
        ASSERT_TRUE(std::holds_alternative<std::string>(left)) << duration;
        EXPECT_EQ(std::get<std::string>(left), "ERROR duration");
    }
    for (int duration : { 1, 5, 15 }) {
        const auto left = f.get_remaning(duration);
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(left)) << duration;
        EXPECT_GT(std::get<std::int64_t>(left), 0);
    }
}

TEST_F(FacadeLoopback, RawExpirationOrderSendsTheOptionKindAndReturnsTheAcknowledgement)
{
    BrokerFacade& f = connected();
    // Integer division cuts the time to the full minute, then five minutes are added. For example,
    // 1601906758 becomes 1601906700 and then 1601907000, so the expiry lies on a minute and more
    // than four minutes ahead.
    const auto expiry = static_cast<std::int64_t>(f.get_server_timestamp()) / 60 * 60 + 300;
    for (const auto& [option, type] : std::vector<std::pair<std::string, int>> { { "binary", 1 }, { "turbo", 3 } }) {
        // Cleared on each pass so that exactly one order frame is expected for each option kind.
        m_sim->clear_received_frames();
        const ReplyPair placed = f.buy_by_raw_expirations(10.0, "EURUSD", "call", option, expiry);
        EXPECT_EQ(placed.first, true) << option;
        EXPECT_TRUE(placed.second.is_number_integer()) << option;
        const auto frames = sent("binary-options.open-option");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0]["msg"]["body"]["option_type_id"], type);
        EXPECT_EQ(frames[0]["request_id"], "buyraw");
    }
    m_sim->clear_received_frames();
    // Only the fact that an unknown option kind throws is checked, not the exception type; the
    // unknown asset below must give a FacadeError. Neither may send an order.
    EXPECT_ANY_THROW(f.buy_by_raw_expirations(10.0, "EURUSD", "call", "digital", expiry));
    EXPECT_THROW(f.buy_by_raw_expirations(10.0, "NOSUCHASSET", "call", "turbo", expiry), FacadeError);
    EXPECT_TRUE(sent("binary-options.open-option").empty());

    m_market->switches().refuse_orders("Insufficient funds");
    const ReplyPair refused = f.buy_by_raw_expirations(10.0, "EURUSD", "call", "turbo", expiry);
    EXPECT_EQ(refused.first, false);
    // On refusal the second member holds the broker's message in place of the option id.
    EXPECT_EQ(refused.second, "Insufficient funds");
}

TEST_F(FacadeLoopback, RawExpirationOrderWithoutAnswerIsLate)
{
    FacadeTimings quick;
    quick.order_answer = std::chrono::duration<double>(0.3);
    BrokerFacade& f = connected(quick);
    m_sim->scenario().silent_names.insert("sendMessage/binary-options.open-option");
    const auto expiry = static_cast<std::int64_t>(f.get_server_timestamp()) / 60 * 60 + 300;
    const ReplyPair late = f.buy_by_raw_expirations(10.0, "EURUSD", "call", "turbo", expiry);
    EXPECT_EQ(late.first, false);
    // The message is a fixed text, so it reads the same with the limit of 0.3 seconds set here.
    EXPECT_EQ(late.second, "**warning** buy late 15 sec");
}

} // namespace
} // namespace robo::test
