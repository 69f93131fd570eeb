/*
 * Checks the market's data directly, without a broker or network: the payouts that follow from a
 * seed, and how closing an asset or changing its payout shows in the JSON the market hands out.
 */
#include "brokersim/SimMarket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace robo::sim {
namespace {

TEST(SimMarketData, SeedDecidesThePayouts)
{
    const auto payouts = [](std::uint64_t seed) {
        std::vector<int> out;
        for (const auto& a : SimMarket(seed).assets())
            out.push_back(a.turbo_payout);
        return out;
    };
    EXPECT_EQ(payouts(7), payouts(7));
    // Holds for these two seeds, so a change to how payouts are drawn could make them coincide.
    EXPECT_NE(payouts(7), payouts(8));
}

TEST(SimMarketData, ClosedAssetsAreSuspendedAndOutOfSchedule)
{
    SimMarket market(1);
    ASSERT_TRUE(market.set_open("EURUSD", false));
    ASSERT_TRUE(market.set_payout("EURUSD", 81, 82, 83));
    // An unknown asset is reported by the return value.
    EXPECT_FALSE(market.set_open("NOPE", false));
    const auto init = market.init_all_result();
    EXPECT_EQ(init["result"]["binary"]["actives"]["1"]["is_suspended"], true);
    // Commission is what the payout leaves of 100: 100 - 81 = 19 for binary here and 100 - 82 = 18
    // for turbo below.
    EXPECT_EQ(init["result"]["binary"]["actives"]["1"]["option"]["profit"]["commission"], 19);
    EXPECT_EQ(init["result"]["turbo"]["actives"]["1"]["option"]["profit"]["commission"], 18);
    const double now = 1'700'000'000.0;
    const auto list = market.underlying_list(now);
    for (const auto& entry : list["underlying"]) {
        const auto& slot = entry["schedule"][0];
        const bool open = slot["open"].get<double>() < now && now < slot["close"].get<double>();
        // Only the closed asset may have a first slot that does not contain now.
        EXPECT_EQ(open, entry["underlying"] != "EURUSD") << entry["underlying"];
    }
}

} // namespace
} // namespace robo::sim
