/*
 * Tests the expiry arithmetic behind digital instrument ids and the counting of stream users,
 * without a broker or a socket. An expiry is computed from a server time and a duration, then
 * written into the id; the agreed variant also compares it with the local clock, which the tests
 * replace with a fake one. The stream test follows one counter object through acquire and release.
 */
#include "brokerapi/facade/DigitalInstrument.h"
#include "brokerapi/facade/AgreedExpiry.h"
#include "brokerapi/facade/StreamCounts.h"
#include "brokerapi/facade/TradingFacade.h"
#include "support/FakeClock.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

namespace robo::test {
namespace {

struct ExpiryCase
{
    const char* serverTime; // local = UTC in the tests
    int duration;
    // Expiry as year, month, day, hour and minute, then the duration and the side letter.
    const char* idTail;
};

// A mark 31 seconds away is still taken, one 30 seconds away is not: 12:04:29 gives 12:05, but
// 12:04:30 gives 12:10. In the same way 12:44:40 skips 12:45 for 13:00, and the last row crosses
// midnight, so the date must move too.
TEST(DigitalInstrument, IdNamesTheUtcExpiryMinuteDurationAndSide)
{
    const ExpiryCase cases[] = {
        { "12:04:29 15/10/2020", 5, "202010151205PT5MCSPT" },
        { "12:04:30 15/10/2020", 5, "202010151210PT5MCSPT" },
        { "12:44:40 15/10/2020", 15, "202010151300PT15MCSPT" },
        { "23:58:00 15/10/2020", 2, "202010160000PT2MCSPT" },
    };
    for (const auto& c : cases) {
        const double t = epoch_from_local(str_to_datetime(c.serverTime));
        const auto expiry = digital_spot_expiry(static_cast<std::int64_t>(t), c.duration);
        EXPECT_EQ(digital_instrument_id("EURUSD", expiry, c.duration, 'C'), std::string("doEURUSD") + c.idTail)
            << c.serverTime;
    }
}

TEST(DigitalInstrument, OneMinuteUsesTheBrokersNextMark)
{
    FakeClockScope clock(str_to_datetime("12:04:29 15/10/2020"));
    const auto now = static_cast<std::int64_t>(Clock::instance().epoch_seconds());
    EXPECT_EQ(digital_instrument_id("EURUSD", digital_spot_expiry(now, 1), 1, 'P'), "doEURUSD202010151205PT1MPSPT");
}

// The instrument's minute must be the one the local clock names too, or the
// option would expire at another time than the signal's.
TEST(DigitalInstrument, TheExpiryIsTakenOnlyWhenBothClocksNameItsMinute)
{
    const struct
    {
        const char* label;
        int duration;
        // Subtracted from the local time, so a negative value puts the broker ahead.
        int brokerBehindSeconds;
        bool agreed;
    } cases[] = {
        { "one minute, same clock", 1, 0, true },
        { "one minute, two minutes behind", 1, 120, true },
        { "one minute, eight minutes behind", 1, 8 * 60, false },
        { "five minutes, same clock", 5, 0, true },
        { "five minutes, a second ahead", 5, -1, true },
        { "five minutes, ten minutes behind", 5, 10 * 60, false },
        { "five minutes, five minutes ahead", 5, -5 * 60, false },
    };
    // Two seconds before a five-minute mark, 12:05 is too near and the expiry is 12:10. A broker
    // one second ahead reaches the same mark, while one ten minutes behind would name 12:00.
    const auto local = str_to_datetime("12:04:58 15/10/2020");
    FakeClockScope clock(local);
    const auto now = static_cast<std::int64_t>(epoch_from_local(local));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.agreed) {
            // Compared in whole minutes, since the id carries no seconds.
            EXPECT_EQ(agreed_digital_expiry(now - c.brokerBehindSeconds, c.duration) / 60,
                digital_spot_expiry(now, c.duration) / 60);
        } else {
            EXPECT_THROW(agreed_digital_expiry(now - c.brokerBehindSeconds, c.duration), ExpiryMismatchError);
        }
    }
}

TEST(DigitalInstrument, DurationBelowOneIsAnError)
{
    EXPECT_THROW(digital_spot_expiry(1600000000, 0), FacadeError);
    EXPECT_THROW(digital_spot_expiry(1600000000, -5), FacadeError);
}

// acquire() answers true for the first user of a key and release() when no user is left, which are
// the moments to start and end a stream.
TEST(StreamCounts, OnlyTheLastUserEndsTheStream)
{
    StreamCounts counts;
    EXPECT_TRUE(counts.acquire("EURUSD,1"));
    EXPECT_FALSE(counts.acquire("EURUSD,1"));
    EXPECT_TRUE(counts.acquire("EURUSD,5"));
    // Two users of "EURUSD,1" and one of "EURUSD,5". The comma in the prefix keeps out longer
    // asset names that begin alike.
    EXPECT_EQ(counts.users_with_prefix("EURUSD,"), 3);
    EXPECT_FALSE(counts.release("EURUSD,1"));
    EXPECT_TRUE(counts.release("EURUSD,1"));
    EXPECT_TRUE(counts.release("EURUSD,1")); // nobody holds it any more
    // The surplus release did not push the other key below zero, or the sum would be less than 1.
    EXPECT_EQ(counts.users_with_prefix("EURUSD,"), 1);
}

} // namespace
} // namespace robo::test
