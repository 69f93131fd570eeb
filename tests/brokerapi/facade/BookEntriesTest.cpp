// The books as brokers list them, beyond the one form the simulated broker
// speaks: other names for an option's expiry and open time, times in seconds
// or milliseconds, positions without their instrument's name.
#include "brokerapi/facade/BookEntries.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

using Json = FacadeJson;

constexpr std::int64_t kExpiry = 1601906820; // 14:07:00 UTC
// 62 seconds before kExpiry, at 14:05:58 UTC.
constexpr double kOpened = 1601906758.0;

TEST(BookEntries, AnOptionsExpiryAndOpenTimeAreReadUnderEveryNameAndUnit)
{
    // A 0 in expiry or opened_at is the expected result when the entry lists no such time; a
    // missing time does not make the entry unreadable.
    const struct
    {
        const char* form;
        Json entry;
        std::int64_t expiry;
        double opened_at;
    } cases[] = {
        { "expired and created, in seconds",
            Json::parse(
                R"({"id":[7],"active_id":1,"direction":"call","amount":2,"expired":1601906820,"created":1601906758})"),
            kExpiry, kOpened },
        { "exp and open_time in milliseconds",
            Json::parse(
                R"({"id":7,"active_id":1,"direction":"call","amount":2,"exp":1601906820,"open_time":1601906758000})"),
            kExpiry, kOpened },
        { "expiration in milliseconds, no open time",
            Json::parse(R"({"id":[7],"active_id":1,"direction":"call","amount":2,"expiration":1601906820000})"),
            kExpiry, 0 },
        { "only what a result needs", Json::parse(R"({"id":[7],"active_id":1,"direction":"call","amount":2,"win":""})"),
            0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const auto option = binary_book_entry(c.entry, false);
        ASSERT_TRUE(option);
        // The id is listed both bare and as a one-element array; 7 and [7] must read alike.
        EXPECT_EQ(option->id, 7);
        EXPECT_EQ(option->active, "EURUSD");
        EXPECT_EQ(option->action, "call");
        EXPECT_DOUBLE_EQ(option->amount, 2.0);
        EXPECT_EQ(option->expiry, c.expiry);
        // Both units end up in seconds: an open_time of 1601906758000 is read as 1601906758.
        EXPECT_DOUBLE_EQ(option->opened_at, c.opened_at);
    }
    EXPECT_FALSE(binary_book_entry(Json::parse(R"({"active_id":1})"), false)) << "no id";
    EXPECT_FALSE(binary_book_entry(Json::parse(R"({"id":[7],"active_id":99999})"), false)) << "unknown asset";
    // One level of array is accepted as an id, deeper nesting is not; the result is then empty
    // instead of an exception.
    EXPECT_FALSE(binary_book_entry(Json::parse(R"({"id":[[[[7]]]],"active_id":1})"), false)) << "not an id";
}

TEST(BookEntries, ADigitalPositionIsReadWithOrWithoutItsInstrumentsName)
{
    // The first entry has no active_id, direction or expiry field, so asset, side, expiry and the
    // duration of 1 must come from the instrument's name. The other entries list those fields
    // themselves but no duration, which then stays 0.
    const struct
    {
        const char* form;
        Json entry;
        int duration;
        double opened_at;
    } cases[] = {
        { "named instrument, order id in the raw event",
            Json::parse(R"({"instrument_id":"doEURUSD202010051407PT1MPSPT","raw_event":{"order_ids":[41]},"invest":5,
                         "create_at":1601906758000})"),
            1, kOpened },
        { "no instrument name: asset, side and expiry as listed",
            Json::parse(R"({"order_ids":[41],"active_id":1,"direction":"put","buy_amount":5,"exp":1601906820,
                         "open_time":1601906758000})"),
            0, kOpened },
        { "no open time", Json::parse(R"({"order_ids":[41],"active_id":1,"direction":"put","amount":5,
                                         "instrument_expiration":1601906820000})"),
            0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const auto option = digital_book_entry(c.entry);
        ASSERT_TRUE(option);
        // The order id is found in order_ids, either at the top level or inside raw_event.
        EXPECT_EQ(option->id, 41);
        EXPECT_EQ(option->active, "EURUSD");
        EXPECT_EQ(option->action, "put");
        // The stake goes by three names in the cases: invest, buy_amount and amount.
        EXPECT_DOUBLE_EQ(option->amount, 5.0);
        EXPECT_EQ(option->expiry, kExpiry);
        EXPECT_EQ(option->duration, c.duration);
        EXPECT_DOUBLE_EQ(option->opened_at, c.opened_at);
    }
    // There is no order_ids here, and the plain id must not be taken in its place, since the
    // caller would then hold a number that names no order.
    EXPECT_FALSE(digital_book_entry(Json::parse(R"({"id":41,"active_id":1})"))) << "a position id is no order id";
}

} // namespace
} // namespace robo
