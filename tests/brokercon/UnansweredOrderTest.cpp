#include "brokercon/UnansweredOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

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

TEST(FindUnanswered, ALoneOptionIsThisOrderWhenItFitsInEveryWayTheBooksTell)
{
    const UnansweredOrder binary { 'B', "EURUSD", "call", 2.5, 1, kSent, kTurboExpiry, "" };
    const struct
    {
        const char* what;
        void (*change)(BrokerOption&);
        bool found;
    } cases[] = {
        { "the same order", [](BrokerOption&) {}, true },
        // Listed in whole seconds, cut: the second the send time falls in, 0.4 s before it.
        { "opened in the second the send was read in", [](BrokerOption& o) { o.opened_at = 1601906758; }, true },
        { "listed in whole seconds, the second before the send's", [](BrokerOption& o) { o.opened_at = 1601906757; },
            false },
        // Listed to the millisecond: the send time is never later than the opening.
        { "opened 1 ms before the send", [](BrokerOption& o) { o.opened_at = kSent - 0.001; }, false },
        { "opened at the send", [](BrokerOption& o) { o.opened_at = kSent; }, true },
        { "opened 3 s before the send", [](BrokerOption& o) { o.opened_at = kSent - 3; }, false },
        { "listed without an open time", [](BrokerOption& o) { o.opened_at = 0; }, true },
        { "another asset", [](BrokerOption& o) { o.active = "GBPUSD"; }, false },
        { "the other direction", [](BrokerOption& o) { o.action = "put"; }, false },
        { "another amount", [](BrokerOption& o) { o.amount = 2.51; }, false },
        { "another expiry", [](BrokerOption& o) { o.expiry = kTurboExpiry + 60; }, false },
    };
    for (const auto& c : cases) {
        BrokerOption candidate = option(7, kSent + 0.3);
        c.change(candidate);
        EXPECT_EQ(find_unanswered({ candidate }, binary, {}).found.has_value(), c.found) << c.what;
    }
}

// Of the options that fit, the one opened nearest after the send is the order; one as
// near as it, or options that cannot be placed in time, leave the order without an answer.
TEST(FindUnanswered, TheOptionOpenedNearestAfterTheSendWinsAndATieTakesNone)
{
    const UnansweredOrder binary { 'B', "EURUSD", "call", 2.5, 1, kSent, kTurboExpiry, "" };
    const struct
    {
        const char* what;
        std::vector<BrokerOption> books;
        std::set<std::int64_t> taken;
        std::optional<std::int64_t> found;
        int tied;
    } cases[] = {
        { "nearest after the send wins, whatever the ids",
            { option(9, kSent + 0.6), option(8, kSent + 0.2), option(7, kSent + 2.4) }, {}, 8, 0 },
        { "another device's option 3 s before the send is not it", { option(5, kSent - 3), option(6, kSent + 0.3) }, {},
            6, 0 },
        { "another device's option 3 s before the send, alone", { option(5, kSent - 3) }, {}, std::nullopt, 0 },
        { "two opened in the same millisecond", { option(8, kSent + 0.2), option(9, kSent + 0.2) }, {}, std::nullopt,
            2 },
        { "two listed in the send's own second", { option(8, 1601906758), option(9, 1601906758) }, {}, std::nullopt,
            2 },
        { "in the send's own second, and the next", { option(8, 1601906758), option(9, 1601906759) }, {}, 8, 0 },
        { "neither listed with an open time", { option(8, 0), option(9, 0) }, {}, std::nullopt, 2 },
        { "one of two without an open time", { option(8, kSent + 0.2), option(9, 0) }, {}, std::nullopt, 2 },
        { "the nearest already booked by another signal", { option(9, kSent + 0.6), option(8, kSent + 0.2) }, { 8 }, 9,
            0 },
        { "a tie with a booked option is none", { option(8, kSent + 0.2), option(9, kSent + 0.2) }, { 9 }, 8, 0 },
        { "every one booked", { option(8, kSent + 0.2), option(9, kSent + 0.6) }, { 8, 9 }, std::nullopt, 0 },
        { "one option listed twice", { option(8, kSent + 0.2), option(8, kSent + 0.2) }, {}, 8, 0 },
    };
    for (const auto& c : cases) {
        const UnansweredMatch match = find_unanswered(c.books, binary, c.taken);
        EXPECT_EQ(match.found ? std::optional(match.found->id) : std::nullopt, c.found) << c.what;
        EXPECT_EQ(match.tied, c.tied) << c.what;
    }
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
        EXPECT_EQ(find_unanswered({ candidate }, digital, {}).found.has_value(), c.found)
            << c.expiry << " " << c.duration;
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
            EXPECT_EQ(find_unanswered({ candidate }, digital, {}).found.has_value(), c.found)
                << c.expiry << " " << c.duration;
        }
    }
}

} // namespace
} // namespace robo::test
