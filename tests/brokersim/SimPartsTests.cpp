/*
 * Exercises form and cookie decoding, frame keys, the account store and the market data as plain
 * in-memory calls, without starting a broker or opening a connection. Each test builds its own
 * input and objects, so no test depends on another having run. The account and market tests change
 * state through the setters, then read it back from the JSON those same objects produce.
 */
#include "brokersim/AccountBook.h"
#include "brokersim/SimBroker.h"
#include "brokersim/SimMarket.h"
#include "brokersim/SimTypes.h"

#include <gtest/gtest.h>

namespace robo::sim {
namespace {

TEST(SimForms, DecodeBlanksPercentsAndOddInput)
{
    // "c" has no "=" and still gets an entry with an empty value, and "=v" is kept under the empty
    // key. An escape that is not two hex digits stays as written, whether wrong ("%zz") or cut
    // short ("%4").
    const auto form = decode_form("a=1+2&b=%20x%2By&c&=v&a=second&d=%zz&e=%4");
    EXPECT_EQ(form.at("a"), "1 2"); // the first occurrence wins
    EXPECT_EQ(form.at("b"), " x+y");
    EXPECT_EQ(form.at("c"), "");
    EXPECT_EQ(form.at(""), "v");
    EXPECT_EQ(form.at("d"), "%zz");
    EXPECT_EQ(form.at("e"), "%4");
    EXPECT_TRUE(decode_form("").empty());
}

TEST(SimForms, CookieHeaderPairs)
{
    // Four pieces give two entries: the one without "=" and the one without a name are dropped.
    // The split is at the first "=", so "other=x=y" keeps "x=y".
    const auto cookies = parse_cookie_header(" ssid=abc ;other=x=y; broken; =nameless");
    EXPECT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies.at("ssid"), "abc");
    EXPECT_EQ(cookies.at("other"), "x=y");
}

TEST(SimDispatch, KeyOfEachFrameShape)
{
    const struct { nlohmann::json frame; const char* key; } cases[] = {
        {{{"name", "ssid"}, {"msg", "x"}}, "ssid"},
        {{{"name", "sendMessage"}, {"msg", {{"name", "get-candles"}}}}, "sendMessage/get-candles"},
        {{{"name", "subscribeMessage"}, {"msg", {{"name", "candle-generated"}}}}, "subscribeMessage/candle-generated"},
        {{{"name", "unsubscribeMessage"}, {"msg", {{"name", "candle-generated"}}}}, "unsubscribeMessage/candle-generated"},
        {{{"name", "sendMessage"}, {"msg", {{"price", 1}}}}, "sendMessage"},
        {{{"name", "sendMessage"}, {"msg", {{"name", 5}}}}, "sendMessage"},
        {{{"name", "setOptions"}, {"msg", {{"name", "x"}}}}, "setOptions"},
        {{{"name", 3}}, ""},
        {nlohmann::json::array(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.dump());
        EXPECT_EQ(SimBroker::dispatch_key(c.frame), c.key);
    }
}

TEST(SimAccounts, SessionsAndBalances)
{
    AccountBook book;
    // The default gives an account two balances; the extra false for the second account leaves it
    // with the real one alone.
    book.add("a@x", "pw", false);
    book.add("b@x", "pw", false, false);
    EXPECT_TRUE(book.check_password("a@x", "pw"));
    EXPECT_FALSE(book.check_password("a@x", "PW"));
    EXPECT_FALSE(book.check_password("nobody", "pw"));

    const auto a = *book.find("a@x");
    const auto b = *book.find("b@x");
    EXPECT_EQ(a.balances.size(), 2u);
    ASSERT_EQ(b.balances.size(), 1u);
    EXPECT_EQ(b.balances.front().type, kRealBalance);
    EXPECT_NE(a.balances.front().id, b.balances.front().id);

    const std::string ssid = book.open_session("a@x");
    EXPECT_EQ(book.by_session(ssid)->email, "a@x");
    book.close_session(ssid);
    EXPECT_FALSE(book.by_session(ssid).has_value());

    // The refused choice must leave the selection as it was, which the balance_id check at the end
    // confirms.
    EXPECT_FALSE(book.select_balance("a@x", b.balances.front().id));
    EXPECT_TRUE(book.set_balance_amount("a@x", a.balances.front().id, 3.5));
    // Looked up again because "a" is a copy taken before the amount changed.
    const auto profile = book.find("a@x")->profile();
    EXPECT_EQ(profile["balances"][0]["amount"], 3.5);
    EXPECT_EQ(profile["balance_id"], a.balances.back().id);
}

TEST(SimMarketData, SeedDecidesThePayouts)
{
    const auto payouts = [](std::uint64_t seed) {
        std::vector<int> out;
        for (const auto& a : SimMarket(seed).assets())
            out.push_back(a.turbo_payout);
        return out;
    };
    EXPECT_EQ(payouts(7), payouts(7));
    EXPECT_NE(payouts(7), payouts(8));
}

TEST(SimMarketData, ClosedAssetsAreSuspendedAndOutOfSchedule)
{
    SimMarket market(1);
    ASSERT_TRUE(market.set_open("EURUSD", false));
    ASSERT_TRUE(market.set_payout("EURUSD", 81, 82, 83));
    EXPECT_FALSE(market.set_open("NOPE", false));
    const auto init = market.init_all_result();
    EXPECT_EQ(init["result"]["binary"]["actives"]["1"]["is_suspended"], true);
    // The commission is 100 minus the payout: 81 gives 19 for binary, 82 gives 18 for turbo.
    EXPECT_EQ(init["result"]["binary"]["actives"]["1"]["option"]["profit"]["commission"], 19);
    EXPECT_EQ(init["result"]["turbo"]["actives"]["1"]["option"]["profit"]["commission"], 18);
    const double now = 1'700'000'000.0;
    const auto list = market.underlying_list(now);
    for (const auto& entry : list["underlying"]) {
        const auto& slot = entry["schedule"][0];
        // An open asset's first slot must contain "now"; the closed one's must not.
        const bool open = slot["open"].get<double>() < now && now < slot["close"].get<double>();
        EXPECT_EQ(open, entry["underlying"] != "EURUSD") << entry["underlying"];
    }
}

} // namespace
} // namespace robo::sim
