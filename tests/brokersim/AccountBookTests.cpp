/*
 * Exercises the in-memory account store in one pass: password checks, balances per account, a
 * session's life from opening to closing, and changes to a balance as seen in the profile.
 */
#include "brokersim/AccountBook.h"

#include <gtest/gtest.h>

namespace robo::sim {
namespace {

TEST(SimAccounts, SessionsAndBalances)
{
    AccountBook book;
    book.add("a@x", "pw", false);
    book.add("b@x", "pw", false, false);
    EXPECT_TRUE(book.check_password("a@x", "pw"));
    EXPECT_FALSE(book.check_password("a@x", "PW"));
    EXPECT_FALSE(book.check_password("nobody", "pw"));

    const auto a = *book.find("a@x");
    const auto b = *book.find("b@x");
    // The account added without a fourth argument gets two balances; passing false there leaves
    // just the real one.
    EXPECT_EQ(a.balances.size(), 2u);
    ASSERT_EQ(b.balances.size(), 1u);
    EXPECT_EQ(b.balances.front().type, kRealBalance);
    EXPECT_NE(a.balances.front().id, b.balances.front().id);

    const std::string ssid = book.open_session("a@x");
    EXPECT_EQ(book.by_session(ssid)->email, "a@x");
    book.close_session(ssid);
    EXPECT_FALSE(book.by_session(ssid).has_value());

    EXPECT_FALSE(book.select_balance("a@x", b.balances.front().id));
    EXPECT_TRUE(book.set_balance_amount("a@x", a.balances.front().id, 3.5));
    // Looked up again because `a` is a copy taken before the amount changed. The refused selection
    // left the last balance current.
    const auto profile = book.find("a@x")->profile();
    EXPECT_EQ(profile["balances"][0]["amount"], 3.5);
    EXPECT_EQ(profile["balance_id"], a.balances.back().id);
}

} // namespace
} // namespace robo::sim
