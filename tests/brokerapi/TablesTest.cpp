/*
 * Pins the values of the built-in asset and country tables and the rule that turns a broker time
 * and a duration into an expiration mark. The asset table is shared by the whole process:
 * refresh_actives replaces it and reset_actives brings the built-in one back, so a test that
 * refreshes must also reset. The expiration tests use two times, a broker timestamp passed as an
 * argument and a local clock held still by FakeClockScope. The marks are laid out from the broker
 * time, while their distance to the wanted duration is taken from the local clock. The last test
 * checks when both times lead to one mark.
 */
#include "brokerapi/Constants.h"
#include "brokerapi/CountryId.h"
#include "brokerapi/Expiration.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace robo::brokerapi {
namespace {

using namespace std::chrono_literals;

TEST(Actives, BuiltInTableShape)
{
    // ACTIVES() hands out a snapshot, held here so that every check below sees the same table.
    auto table = ACTIVES();
    ASSERT_EQ(table->size(), 372u);
    EXPECT_EQ(table->front(), (std::pair<std::string, std::int64_t> { "EURUSD", 1 }));
    EXPECT_EQ(table->back(), (std::pair<std::string, std::int64_t> { "TFC", 1353 }));
    // is_sorted asks whether a later entry compares before the one ahead of it. With <= an equal
    // id does too, so this demands strictly rising ids: a duplicate id in the built-in table fails
    // here.
    EXPECT_TRUE(std::is_sorted(table->begin(), table->end(), [](auto& a, auto& b) { return a.second <= b.second; }));
    auto count_suffix = [&](const std::string& suffix) {
        return std::count_if(table->begin(), table->end(), [&](auto& entry) { return entry.first.ends_with(suffix); });
    };
    EXPECT_EQ(count_suffix("-OTC"), 9);
    EXPECT_EQ(count_suffix("-L"), 16);
    EXPECT_EQ(count_suffix(":US"), 100);
    EXPECT_EQ(count_suffix("-CHIX"), 43);
}

// Names match exactly, case included, and an unknown name or an unused id such as 9 gives nullopt
// instead of an error.
TEST(Actives, LookupsBothWays)
{
    EXPECT_EQ(active_id("EURUSD"), 1);
    EXPECT_EQ(active_id("EURUSD-OTC"), 76);
    EXPECT_EQ(active_id("BTCUSD"), 816);
    EXPECT_EQ(active_id("TWITTER"), 113);
    EXPECT_EQ(active_id("TWTR"), std::nullopt);
    EXPECT_EQ(active_id("eurusd"), std::nullopt);
    EXPECT_EQ(active_name(1), "EURUSD");
    EXPECT_EQ(active_name(76), "EURUSD-OTC");
    EXPECT_EQ(active_name(1353), "TFC");
    EXPECT_EQ(active_name(9), std::nullopt);
}

TEST(Actives, FixedLists)
{
    ASSERT_EQ(ACTIVE_DIGITAL_BINARY().size(), 60u);
    EXPECT_EQ(ACTIVE_DIGITAL_BINARY().front(), "TWTR");
    // "TWTR" is the one listed name without an id, as the table has that asset under "TWITTER".
    // Any other name missing from the table fails here.
    for (const auto& name : ACTIVE_DIGITAL_BINARY())
        EXPECT_EQ(active_id(name).has_value(), name != "TWTR") << name;
    ASSERT_EQ(ACTIVES_MOEDA().size(), 40u);
    EXPECT_EQ(actives_select_2(), ACTIVES_MOEDA());
    for (const auto& name : ACTIVES_MOEDA())
        EXPECT_TRUE(active_id(name).has_value()) << name;
}

TEST(Country, CodesToIds)
{
    const auto& table = Country::ID();
    ASSERT_EQ(table.size(), 190u);
    // Id 0 is a real entry, so callers have to tell it from nullopt and cannot test the id for
    // being non-zero.
    EXPECT_EQ(table.front(), (std::pair<std::string, std::int64_t> { "Worldwide", 0 }));
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.second <= b.second; }));
    EXPECT_EQ(Country::id_of("Worldwide"), 0);
    EXPECT_EQ(Country::id_of("BR"), 30);
    EXPECT_EQ(Country::id_of("CW"), 246);
    EXPECT_EQ(Country::id_of("US"), std::nullopt); // a name-table code only
    EXPECT_EQ(Country::id_of("br"), std::nullopt);
}

TEST(Actives, RefreshKeepsTheEarlierNameFirstAndPublishesWhole)
{
    auto before = ACTIVES();
    // Three kinds of change at once: a second name for id 1, a second name for id 5, and a new id
    // for a known name. EURGBP moves from 2 to 2000, past the built-in maximum of 1353, which is
    // why it must end up last.
    refresh_actives({ { "NEWNAME", 1 }, { "ZZZ", 5 }, { "EURGBP", 2000 } });
    EXPECT_EQ(active_name(1), "EURUSD"); // the older entry stays ahead
    EXPECT_EQ(active_id("NEWNAME"), 1);
    EXPECT_EQ(active_name(5), "GBPUSD"); // equal ids keep their order
    EXPECT_EQ(active_id("EURGBP"), 2000);
    EXPECT_EQ(ACTIVES()->back().first, "EURGBP"); // re-sorted by id
    EXPECT_EQ(before->size(), 372u); // an earlier snapshot never changes
    EXPECT_EQ(active_id("EURGBP"), 2000);
    // Without this the refreshed table would stay in place for whichever test runs next in this
    // process.
    reset_actives();
    EXPECT_EQ(active_id("EURGBP"), 2);
}

// One row: the broker's time of day, the duration in minutes, how many seconds the local clock
// runs ahead of it, and the expected mark with its index. Indexes 0 to 4 are minute marks, 5 and
// up are quarter hours.
struct ExpirationCase
{
    const char* label;
    int hour, minute, second;
    std::int64_t duration;
    int clockAheadSeconds;
    int markHour, markMinute;
    int index;
};

TEST(Expiration, ChoosesTheMarkOfEveryListedCase)
{
    // The first minute mark must be more than 30 s away, and the mark whose distance is nearest to
    // the duration wins. At 10:13:30 the marks start at 10:15, so for five minutes (300 s) 10:18
    // at 270 s and 10:19 at 330 s tie and the lower index 3 wins. One second later they are 269 s
    // and 329 s away, and 10:19 wins. Quarter hours start more than five minutes ahead; fifty of
    // them from 10:30 end at 22:45, index 54, where every longer duration lands.
    const std::vector<ExpirationCase> cases = {
        { "31 s to the next minute", 10, 13, 29, 1, 0, 10, 14, 0 },
        { "30 s is not enough", 10, 13, 30, 1, 0, 10, 15, 0 },
        { "89 s left", 10, 13, 31, 1, 0, 10, 15, 0 },
        { "tie goes to the lower index", 10, 13, 30, 2, 0, 10, 15, 0 },
        { "five minutes, last minute mark", 10, 13, 29, 5, 0, 10, 18, 4 },
        { "five minutes, tie", 10, 13, 30, 5, 0, 10, 18, 3 },
        { "five minutes, one second later", 10, 13, 31, 5, 0, 10, 19, 4 },
        { "quarter hour equal to a minute mark", 10, 9, 45, 5, 0, 10, 15, 4 },
        { "first quarter hour", 10, 13, 29, 15, 0, 10, 30, 5 },
        { "quarter after the doubled mark", 10, 9, 45, 15, 0, 10, 30, 6 },
        { "too close for a quarter", 10, 44, 0, 15, 0, 11, 0, 5 },
        { "duration zero", 10, 13, 29, 0, 0, 10, 14, 0 },
        { "very long duration", 10, 13, 29, 750, 0, 22, 45, 54 },
        { "largest duration does not wrap around", 10, 13, 29, std::numeric_limits<std::int64_t>::max(), 0, 22, 45,
            54 },
        { "smallest duration does not wrap around", 10, 13, 29, std::numeric_limits<std::int64_t>::min(), 0, 10, 14,
            0 },
        { "local clock ahead of the broker", 10, 13, 29, 1, 10, 10, 15, 1 },
    };
    for (const auto& c : cases) {
        const auto moment = make_datetime(2026, 3, 10, c.hour, c.minute, c.second);
        // In the last row the clock reads 10:13:39 while the broker says 10:13:29. The marks still
        // start at 10:14, but that is now 21 s away and 10:15 is 81 s away, nearer to the wanted
        // 60 s, hence index 1.
        test::FakeClockScope clock(moment + std::chrono::seconds(c.clockAheadSeconds));
        const auto choice = get_expiration_time(epoch_from_local(moment), c.duration);
        EXPECT_EQ(choice.index, c.index) << c.label;
        EXPECT_EQ(choice.expiration,
            static_cast<std::int64_t>(epoch_from_local(make_datetime(2026, 3, 10, c.markHour, c.markMinute))))
            << c.label;
    }
}

TEST(Expiration, RemainingTimesAtTheDoubledMark)
{
    const auto moment = make_datetime(2026, 3, 10, 10, 9, 45);
    test::FakeClockScope clock(moment);
    // Keys are nominal minutes, values the real seconds left. 10:15 is both the fifth minute mark
    // and the first quarter hour, so 315 appears under 5 and 15. The key 30 stands for the second
    // quarter mark, 10:30, only 1215 s away.
    const std::vector<std::pair<int, std::int64_t>> expected = {
        { 1, 75 },
        { 2, 135 },
        { 3, 195 },
        { 4, 255 },
        { 5, 315 },
        { 15, 315 },
        { 30, 1215 },
        { 45, 2115 },
        { 60, 3015 },
        { 75, 3915 },
        { 90, 4815 },
        { 105, 5715 },
        { 120, 6615 },
        { 135, 7515 },
        { 150, 8415 },
        { 165, 9315 },
    };
    EXPECT_EQ(get_remaning_time(epoch_from_local(moment)), expected);
}

TEST(Expiration, FractionOfTheTimestampCountsForTheFirstMark)
{
    const auto moment = make_datetime(2026, 3, 10, 10, 13, 29);
    test::FakeClockScope clock(moment + 500ms);
    const auto left = get_remaning_time(epoch_from_local(moment) + 0.5);
    EXPECT_EQ(left.front(), (std::pair<int, std::int64_t> { 1, 31 })); // 10:14:00, 30.5 s > 30
}

// A broker time past any calendar reports failure at once: it used to turn
// into a made-up date whose marks never passed the five minutes and kept the
// quarter-hour search running for good.
TEST(Expiration, ATimeNoCalendarHoldsFailsInsteadOfSearchingForever)
{
    // The local clock stays at an ordinary moment, so the failure can come only from the broker
    // time passed in.
    test::FakeClockScope clock(make_datetime(2026, 3, 10, 10, 13, 0));
    for (const double seconds :
        { 1e17, -1e17, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(seconds);
        EXPECT_THROW(get_expiration_time(seconds, 1), std::exception);
        EXPECT_THROW(get_remaning_time(seconds), std::exception);
    }
}

// The broker's clock and the local one must name the same mark, or the order
// would expire at another time than the signal that asked for it. A clock a
// few minutes behind still names the right one (the marks are measured on the
// local clock); beyond that, or ahead, they part.
TEST(Expiration, TheBrokerClockAgreesWithTheLocalOneOnlyWhileBothNameTheSameMark)
{
    struct Case
    {
        const char* label;
        int brokerBehindSeconds;
        std::int64_t duration;
        bool agreed;
    };
    // The local choice for one minute is 06:54, 62 s away. A broker 35 s behind still has it, as
    // its second mark; one 40 s ahead starts at 06:55 and one eight minutes behind has minute
    // marks only up to 06:50. For a quarter hour the local choice is 07:15, which a broker twenty
    // minutes behind reaches as a later quarter.
    const Case cases[] = {
        { "same clock", 0, 1, true },
        { "a second behind", 1, 1, true },
        { "35 s behind", 35, 1, true },
        { "two minutes behind", 120, 1, true },
        { "eight minutes behind", 8 * 60, 1, false },
        { "an hour behind", 3600, 1, false },
        { "25 s ahead", -25, 1, true },
        { "40 s ahead", -40, 1, false },
        { "five minutes, a second behind", 1, 5, true },
        { "five minutes, eight minutes behind", 8 * 60, 5, false },
        { "quarter hour, same clock", 0, 15, true },
        { "quarter hour, twenty minutes behind", 20 * 60, 15, true },
        { "quarter hour, twenty minutes ahead", -20 * 60, 15, false },
    };
    const auto local = make_datetime(2026, 3, 10, 6, 52, 58);
    test::FakeClockScope clock(local);
    const double now = epoch_from_local(local);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto agreed = agreed_expiration(now - c.brokerBehindSeconds, now, c.duration);
        ASSERT_EQ(agreed.has_value(), c.agreed);
        if (agreed) {
            EXPECT_EQ(agreed->expiration, get_expiration_time(now, c.duration).expiration);
            // The index keeps its kind: below 5 for the durations served by minute marks, 5 or
            // more for the quarter hours.
            EXPECT_EQ(agreed->index < 5, c.duration <= 5);
        }
    }
    // The mark the signal asks for: 06:54 for a one-minute signal of 06:53.
    EXPECT_EQ(agreed_expiration(now - 120, now, 1)->expiration,
        static_cast<std::int64_t>(epoch_from_local(make_datetime(2026, 3, 10, 6, 54))));

    // Thirty seconds before a minute a clock a second apart names the next mark
    // already: the order still takes the local clock's, which the broker offers.
    const auto atTheCut = make_datetime(2026, 3, 10, 6, 52, 30);
    test::FakeClockScope cut(atTheCut);
    const double cutNow = epoch_from_local(atTheCut);
    // At 06:52:29 the broker's marks are 06:53, 06:54 and so on. Taken alone, that time would give
    // 06:53, since 30 s and 90 s tie around 60 s. The local clock is at 06:52:30, so its own first
    // mark is 06:54, and the result carries that mark with its place in the broker's list, index
    // 1.
    const auto agreed = agreed_expiration(cutNow - 1, cutNow, 1);
    ASSERT_TRUE(agreed.has_value());
    EXPECT_EQ(agreed->expiration, static_cast<std::int64_t>(epoch_from_local(make_datetime(2026, 3, 10, 6, 54))));
    EXPECT_EQ(agreed->index, 1);
}

} // namespace
} // namespace robo::brokerapi
