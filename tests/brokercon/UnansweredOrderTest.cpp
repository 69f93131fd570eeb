#include "brokercon/UnansweredOrder.h"

#include <gtest/gtest.h>

namespace robo::test {
namespace {

constexpr double kSent = 1601906758.4; // 14:05:58.4
constexpr std::int64_t kTurboExpiry = 1601906820; // 14:07:00

BrokerOption option(std::int64_t id, double openedAt)
{
    BrokerOption o;
    o.id = id;
    o.active = "EURUSD";
    o.action = "call";
    o.amount = 2.5;
    o.expiry = kTurboExpiry;
    o.opened_at = openedAt;
    return o;
}

TEST(FindUnanswered, TakesTheOldestOptionThatIsThisOrderAndNobodyHolds)
{
    const UnansweredOrder binary { 'B', "EURUSD", "call", 2.5, 1, kSent, kTurboExpiry, "" };
    const struct
    {
        const char* what;
        void (*change)(BrokerOption&);
        bool found;
    } cases[] = {
        { "the same order", [](BrokerOption&) {}, true },
        { "opened in the second the send was read in", [](BrokerOption& o) { o.opened_at = 1601906758; }, true },
        // The send time may be a few seconds off the clock the books stamp by: 5 s are allowed.
        { "opened 4.5 s before the send", [](BrokerOption& o) { o.opened_at = kSent - 4.5; }, true },
        { "opened 5.5 s before the send", [](BrokerOption& o) { o.opened_at = kSent - 5.5; }, false },
        { "listed without an open time", [](BrokerOption& o) { o.opened_at = 0; }, true },
        { "another asset", [](BrokerOption& o) { o.active = "GBPUSD"; }, false },
        { "the other direction", [](BrokerOption& o) { o.action = "put"; }, false },
        { "another amount", [](BrokerOption& o) { o.amount = 2.51; }, false },
        { "another expiry", [](BrokerOption& o) { o.expiry = kTurboExpiry + 60; }, false },
    };
    for (const auto& c : cases) {
        BrokerOption candidate = option(7, kSent + 0.3);
        c.change(candidate);
        EXPECT_EQ(find_unanswered({ candidate }, binary, {}).has_value(), c.found) << c.what;
    }

    const std::vector<BrokerOption> twins { option(9, kSent + 0.6), option(8, kSent + 0.2), option(7, kSent + 0.4) };
    EXPECT_EQ(find_unanswered(twins, binary, {})->id, 8);
    EXPECT_EQ(find_unanswered(twins, binary, { 8 })->id, 7);
    EXPECT_FALSE(find_unanswered(twins, binary, { 7, 8, 9 }));

    // Books that list no open times: the option the broker numbered first.
    const std::vector<BrokerOption> untimed { option(9, 0), option(7, 0), option(8, 0) };
    EXPECT_EQ(find_unanswered(untimed, binary, {})->id, 7);
    EXPECT_EQ(find_unanswered(untimed, binary, { 7 })->id, 8);
}

TEST(FindUnanswered, ADigitalIsMatchedByItsDurationAndTheMinutesItCanExpireIn)
{
    // A two-minute spot order sent at 14:05:58 expires at least 90 s later, on an even minute.
    const UnansweredOrder digital { 'D', "EURUSD", "call", 2.5, 2, kSent, std::nullopt, "" };
    const struct
    {
        std::int64_t expiry;
        int duration;
        bool found;
    } cases[] = {
        { 1601906880, 2, true }, // 14:08
        { 1601906880, 1, false }, // a one-minute option of the same minute is another signal's
        { 1601907000, 2, false }, // 14:10: later than this order can ask for
        { 1601906700, 2, false }, // 14:05: before the send
    };
    for (const auto& c : cases) {
        BrokerOption candidate = option(7, kSent + 0.3);
        candidate.expiry = c.expiry;
        candidate.duration = c.duration;
        EXPECT_EQ(find_unanswered({ candidate }, digital, {}).has_value(), c.found) << c.expiry << " " << c.duration;
    }
}

// A digital whose placement told the instrument it named is matched by that minute alone,
// however far the broker's clock, which the send time is read on, runs from the machine's,
// which chose the minute: 90 s behind and 30 s ahead.
TEST(FindUnanswered, ADigitalIsMatchedByTheMinuteItsInstrumentNamed)
{
    // The machine's clock read 14:05:58.4 and named the one-minute instrument of 14:07.
    constexpr std::int64_t kNamed = 1601906820;
    for (const double brokerAhead : { -90.0, 30.0 }) {
        SCOPED_TRACE(brokerAhead);
        const double sentAt = kSent + brokerAhead;
        const UnansweredOrder digital { 'D', "EURUSD", "call", 2.5, 1, sentAt, kNamed, "" };
        const struct
        {
            std::int64_t expiry;
            int duration;
            bool found;
        } cases[] = {
            { kNamed, 1, true }, { kNamed, 0, true }, // a listing that does not tell the duration
            { kNamed + 30, 1, true }, // the seconds of that minute
            { kNamed, 2, false }, // a two-minute option of the same minute is another signal's
            { kNamed - 60, 1, false }, // 14:06, the minute before
            { kNamed + 60, 1, false }, // 14:08, within what a send at 14:06:28 could ask for
        };
        for (const auto& c : cases) {
            BrokerOption candidate = option(7, sentAt + 0.3);
            candidate.expiry = c.expiry;
            candidate.duration = c.duration;
            EXPECT_EQ(find_unanswered({ candidate }, digital, {}).has_value(), c.found)
                << c.expiry << " " << c.duration;
        }
    }
}

} // namespace
} // namespace robo::test
