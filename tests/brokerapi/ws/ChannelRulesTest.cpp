/*
 * Checks the rules of the channel requests that a single frame does not show: which arguments must
 * raise before anything is sent, which slot a digital expiration falls in, and how request ids
 * stay unique. Requests run against a FakeChannelApi that records what was sent, but id
 * reservations live outside that object and outlast it, so a test that reserves an id has to
 * release it before it ends.
 */
#include "FakeChannelApi.h"

#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/RequestIdReservations.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <functional>

namespace robo::brokerapi::test {
namespace {

using namespace channels;
using namespace std::chrono_literals;

struct FailureCase
{
    const char* label;
    // Takes the fake itself, unlike a golden row, so a case can clear its balance first.
    std::function<void(FakeChannelApi&)> call;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChannelFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(ChannelFailure, RaisesBeforeAnythingIsSent)
{
    FakeChannelApi api;
    // Any exception type passes. What counts is that sent stays empty, so conversions and lookups
    // have to finish before the send.
    EXPECT_ANY_THROW(GetParam().call(api));
    EXPECT_TRUE(api.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelFailure,
    ::testing::Values(FailureCase { "raw_expiry_kind_is_exact",
                          [](FakeChannelApi& a) { Buyv3_by_raw_expired { a }(1, 1, "call", "Turbo", 100, 1); } },
        FailureCase { "no_balance_yet",
            [](FakeChannelApi& a) {
                a.balance = std::nullopt;
                Buyv3 { a }(1, 1, "call", 1, 1);
            } },
        FailureCase {
            "direction_not_text", [](FakeChannelApi& a) { Buyv3_by_raw_expired { a }(1, 1, 5, "turbo", 100, 1); } },
        FailureCase { "leverage_text_with_fraction",
            [](FakeChannelApi& a) {
                // The text "2.5" raises, although the number 2.9 is accepted and cut to 2 in the
                // golden tests.
                Buy_place_order_temp { a }(
                    "x", 1, "buy", 1, "2.5", "market", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
            } },
        FailureCase { "order_id_absent", [](FakeChannelApi& a) { Get_order { a }(nullptr); } },
        FailureCase { "candle_end_not_whole", [](FakeChannelApi& a) { GetCandles { a }(1, 60, 1, "soon"); } },
        FailureCase { "size_not_whole", [](FakeChannelApi& a) { Subscribe { a }(1, "sixty"); } },
        FailureCase {
            "asset_not_in_table", [](FakeChannelApi& a) { Subscribe_Instrument_Quites_Generated { a }("NOPE", 5); } },
        FailureCase { "strike_duration_zero", [](FakeChannelApi& a) { Strike_list { a }("EURUSD", 0); } },
        FailureCase { "placement_without_balance", [](FakeChannelApi& a) {
                         a.balance = std::nullopt;
                         Digital_options_place_digital_option { a }("x", 1);
                     } }));

struct ExpiryCase
{
    int minute, second;
    std::int64_t duration;
    int expect_hour, expect_minute;
};

class DigitalExpiry : public ::testing::TestWithParam<ExpiryCase>
{
};

TEST_P(DigitalExpiry, NextSlotFollowsTheLocalMinute)
{
    const ExpiryCase& c = GetParam();
    TimeSync clock;
    clock.set_server_timestamp(epoch_from_local(make_datetime(2026, 1, 5, 12, c.minute, c.second)) * 1000);
    EXPECT_EQ(digital_expiration_time(clock, c.duration),
        static_cast<std::int64_t>(epoch_from_local(make_datetime(2026, 1, 5, c.expect_hour, c.expect_minute))));
}

// A slot is a multiple of the duration, counted in minutes from the start of the hour, and it
// needs at least 10 seconds left: at 34:50 the 12:35 slot still counts, at 34:51 it is skipped for
// 12:40. Counting runs on past the hour, so from 12:58 a 7 minute duration gives minute 63, that
// is 13:03.
INSTANTIATE_TEST_SUITE_P(Channels, DigitalExpiry,
    ::testing::Values(ExpiryCase { 34, 49, 5, 12, 35 }, ExpiryCase { 34, 50, 5, 12, 35 },
        ExpiryCase { 34, 51, 5, 12, 40 }, ExpiryCase { 35, 0, 5, 12, 40 }, ExpiryCase { 34, 55, 1, 12, 36 },
        ExpiryCase { 59, 30, 15, 13, 0 }, ExpiryCase { 59, 55, 15, 13, 15 }, ExpiryCase { 58, 0, 7, 13, 3 }));

TEST(DefaultRequestId, DiffersBetweenRequestsSentWithinOneClockTick)
{
    // The clock stands still for both requests, so an id made from the time would repeat; ids from
    // the counter differ by one.
    robo::test::FakeClockScope clock(make_datetime(2026, 1, 5, 12) + 500000us);
    FakeChannelApi api;
    Get_Balances { api }();
    Get_Balances { api }();
    ASSERT_EQ(api.sent.size(), 2u);
    ASSERT_TRUE(api.sent[0].request_id.is_number_integer());
    EXPECT_EQ(api.sent[1].request_id, api.sent[0].request_id.get<std::int64_t>() + 1);
}

TEST(PlacementRequestId, NeverReusesAnIdStillAwaitedOrAnswered)
{
    FakeChannelApi api;
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = Digital_options_place_digital_option { api }("x", 1);
        EXPECT_TRUE(ids.insert(id).second) << id;
        // Odd rounds answer and release their id, so only the kept answer blocks it; even rounds
        // leave it reserved. Later draws must avoid both kinds.
        if (i % 2)
            api.answered_placements.insert(id), release_placement_request_id(id);
    }
    // Clears the ids still reserved. Those from odd rounds are released a second time here, so
    // release has to accept an id that is no longer held.
    for (const auto& id : ids)
        release_placement_request_id(id);
}

// Every id the draw gives is taken: the request is given up after a bounded
// number of draws, before anything is sent, instead of drawing for ever.
TEST(PlacementRequestId, GivesUpWhenNoIdIsFreeAndSendsNothing)
{
    FakeChannelApi api;
    auto& reservations = RequestIdReservations::of(AwaitedSlot::technical_indicators);
    const std::string held = reservations.reserve(api, AwaitedSlot::technical_indicators, [] { return "7"; });
    int draws = 0;
    EXPECT_THROW(
        reservations.reserve(api, AwaitedSlot::technical_indicators, [&] { return ++draws, held; }), NoFreeRequestId);
    EXPECT_EQ(draws, RequestIdReservations::kDrawLimit);
    api.answered_placements.insert("8");
    draws = 0;
    EXPECT_THROW(RequestIdReservations::of(AwaitedSlot::digital_option_placed_id)
                     .reserve(api, AwaitedSlot::digital_option_placed_id, [&] { return ++draws, std::string("8"); }),
        NoFreeRequestId)
        << "an id with an answer kept is taken too";
    EXPECT_EQ(draws, RequestIdReservations::kDrawLimit);
    // Giving up must not leave the refused id reserved.
    EXPECT_FALSE(RequestIdReservations::of(AwaitedSlot::digital_option_placed_id).is_reserved("8"));
    EXPECT_TRUE(api.sent.empty());
    // Frees 7 again for later tests in the same process.
    reservations.release(held);
}

} // namespace
} // namespace robo::brokerapi::test
