/*
 * Checks the objects that keep the latest state received from the broker: server time, profile,
 * candles, list info and the bet info answer. The tests store values through the setters and read
 * them back, pinning what a fresh object holds, what a refused value leaves behind and what an
 * absent entry gives. Reading an unknown server time sleeps on the clock between looks, so the
 * time tests share a fixture that installs a stepping clock before the object is built. The other
 * tests use their objects directly.
 */
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

// A clock whose sleeps pass at once and can run a step on a chosen sleep,
// standing in for the receive thread storing a frame while a reader waits.
class SteppingClock final : public Clock
{
public:
    // Wall time stands still at 2026-01-05 12:00:00 UTC however long a reader sleeps; only the
    // steady time moves, so a wait is measured by the steady time alone.
    WallTime now() const override { return WallTime {} + 1'767'614'400s; }
    SteadyTime steady_now() const override { return SteadyTime {} + m_slept; }
    void sleep_for(Duration d) override
    {
        m_slept += d;
        ++m_sleeps;
        // The count has already gone up and the time has passed when the step runs, so a value it
        // stores is found by the reader's next look. Equality makes the step run on that one sleep
        // and not on later ones.
        if (m_sleeps == m_stepAt && m_step)
            m_step();
    }

    // Counts sleeps from the clock's construction, not from this call: after two earlier sleeps, a
    // step set for 3 runs on the very next one.
    void on_sleep(int n, std::function<void()> step)
    {
        m_stepAt = n;
        m_step = std::move(step);
    }
    Duration slept() const { return m_slept; }

private:
    Duration m_slept { 0 };
    int m_sleeps = 0;
    // Zero matches no sleep, since the counter is raised before it is compared.
    int m_stepAt = 0;
    std::function<void()> m_step;
};

class TimeSyncTest : public ::testing::Test
{
protected:
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
    // Declared after the clock because it is initialised from it; a TimeSync made in a test body
    // therefore already reads the stepping clock.
    ScopedClockOverride override { clock };
};

TEST_F(TimeSyncTest, FreshObjectReadsItsConstructionTimeWithoutWaiting)
{
    const TimeSync ts;
    EXPECT_EQ(ts.server_timestamp(), 1'767'614'400.0);
    EXPECT_EQ(ts.expiration_time(), 1);
    EXPECT_EQ(ts.name(), "timeSync");
    EXPECT_EQ(clock->slept(), 0s);
    EXPECT_FALSE(objects::Base().name().has_value());
}

// Milliseconds go in and seconds come out as a double. Casting back to an integer truncates, so a
// product even slightly below the whole millisecond would come out one too small.
TEST_F(TimeSyncTest, MillisecondsReadBackAsSecondsWithTheirFraction)
{
    TimeSync ts;
    ts.set_server_timestamp(1'767'614'410'123.0);
    EXPECT_EQ(ts.server_timestamp(), 1'767'614'410.123);
    // The heartbeat answer turns it back into the very milliseconds received.
    EXPECT_EQ(static_cast<std::int64_t>(ts.server_timestamp() * 1000.0), 1'767'614'410'123);
    EXPECT_EQ(format_datetime(ts.server_datetime(), "%Y-%m-%d %H:%M:%S.%f"), "2026-01-05 12:00:10.123000");
}

// A time no clock could show is refused where it is read: the one known before stays.
TEST_F(TimeSyncTest, ATimeNoClockCouldShowIsRefusedAndTheKnownOneStays)
{
    TimeSync ts;
    ts.set_server_timestamp(1'767'614'410'123.0);
    // The upper bound is exclusive: 4'102'444'800'000 ms is 2100-01-01 00:00 UTC and is refused,
    // while one millisecond less is accepted below. Not-a-number needs its own row because it
    // compares false with both bounds.
    for (const double ms : { 1e20, 4'102'444'800'000.0, -1.0, -1e20, std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(ms);
        EXPECT_FALSE(ts.set_server_timestamp(ms));
        // Read with the variant that does not wait, so a lost value shows up as empty instead of
        // starting a poll.
        EXPECT_EQ(ts.try_server_timestamp(), 1'767'614'410.123);
    }
    EXPECT_TRUE(ts.set_server_timestamp(4'102'444'799'999.0));
    // An absent time is no bad time: it is accepted and makes the server time unknown again.
    EXPECT_TRUE(ts.set_server_timestamp(std::nullopt));
}

TEST_F(TimeSyncTest, ExpirationFollowsTheServerTimeByWholeMinutes)
{
    TimeSync ts;
    ts.set_server_timestamp(1'767'614'410'987.0);
    EXPECT_EQ(ts.expiration_datetime() - ts.server_datetime(), 1min);
    // The timestamp drops the fraction that the datetime keeps: 410.987 plus 60 seconds is 470.987
    // and reads as 470.0. With five minutes, 410.987 plus 300 gives 710.0.
    EXPECT_EQ(ts.expiration_timestamp(), 1'767'614'470.0);

    ts.set_expiration_time(5);
    EXPECT_EQ(ts.expiration_datetime() - ts.server_datetime(), 5min);
    EXPECT_EQ(ts.expiration_timestamp(), 1'767'614'710.0);
}

TEST_F(TimeSyncTest, ReadWhileUnknownReturnsTheNextStoredValueWithinOnePoll)
{
    TimeSync ts;
    ts.set_server_timestamp(std::nullopt);
    EXPECT_FALSE(ts.try_server_timestamp().has_value());
    EXPECT_EQ(clock->slept(), 0s);

    // The value arrives during the third sleep and is returned right after it, so the total is
    // exactly three poll intervals. The read before this one did not sleep, which leaves the count
    // at zero here.
    clock->on_sleep(3, [&] { ts.set_server_timestamp(1'767'614'500'250.0); });
    EXPECT_EQ(ts.server_timestamp(), 1'767'614'500.25);
    EXPECT_EQ(clock->slept(), 3 * TimeSync::kPollInterval);
}

TEST_F(TimeSyncTest, ReadWhileUnknownGivesUpAtTheBound)
{
    TimeSync ts;
    ts.set_wait_bound(1s);
    ts.set_server_timestamp(std::nullopt);
    EXPECT_THROW(ts.server_timestamp(), NoServerTimeError);
    EXPECT_THROW(ts.expiration_timestamp(), NoServerTimeError);
    // Each of the two failing reads waits its own full second; the second does not profit from the
    // first having given up. The exact total also shows that no wait runs past its bound.
    EXPECT_EQ(clock->slept(), 2 * 1s);
}

TEST(ProfileTest, FreshObjectHoldsTheStartValues)
{
    const Profile p;
    EXPECT_EQ(p.name(), "profile");
    // The braced list compiles only while these getters share one return type.
    for (const auto& field :
        { p.skey(), p.balance(), p.balance_id(), p.balance_type(), p.balances(), p.msg(), p.currency_char() })
        EXPECT_FALSE(field.has_value());
    EXPECT_FALSE(p.currency().has_value());
    EXPECT_EQ(p.minimum_amount(), 1);
    EXPECT_EQ(p.time_zone(), -3);
}

TEST(ProfileTest, TimeZoneIsStoredInWholeHoursTruncatedTowardZero)
{
    // 330 minutes are 5.5 hours and give 5; -150 are -2.5 and give -2, where rounding down would
    // give -3. Less than an hour either way gives 0.
    const std::pair<double, int> cases[]
        = { { -180, -3 }, { 330, 5 }, { -150, -2 }, { 150, 2 }, { 59, 0 }, { -59, 0 }, { 0, 0 } };
    Profile p;
    for (const auto& [minutes, hours] : cases) {
        p.set_time_zone(minutes);
        EXPECT_EQ(p.time_zone(), hours) << minutes;
    }
    // Converting such a double to int is undefined, so the setter has to refuse it before any
    // conversion. The zone stays at 0, left by the last row above.
    for (const double bad : { std::nan(""), 1e300, -std::numeric_limits<double>::infinity() })
        EXPECT_THROW(p.set_time_zone(bad), std::invalid_argument) << bad;
    EXPECT_EQ(p.time_zone(), 0);
}

TEST(ProfileTest, RealCurrencyRaisesTheMinimumForGood)
{
    struct Case
    {
        std::vector<std::string> writes;
        int minimum;
    };
    // The code is compared without regard to case but with its spaces, so " BRL" does not count.
    // Once raised to 2, the minimum survives a later "USD", while the currency itself reads back
    // exactly as last written.
    const Case cases[] = {
        { { "USD" }, 1 },
        { { "BRL" }, 2 },
        { { "brl" }, 2 },
        { { "Brl", "USD" }, 2 },
        { { " BRL" }, 1 },
    };
    for (const Case& c : cases) {
        // A new profile for each row, since a raised minimum would carry over into the next one.
        Profile p;
        for (const std::string& code : c.writes)
            p.set_currency(code);
        EXPECT_EQ(p.minimum_amount(), c.minimum) << c.writes.front();
        EXPECT_EQ(p.currency(), c.writes.back());
    }
}

TEST(CandleTest, ReadsTimeOpenCloseHighLowAndItsColour)
{
    struct Case
    {
        const char* sequence;
        std::optional<std::string> type;
    };
    // Close stands before high and low in the list. A close above the open is green, below it red,
    // and equal gives no colour, even when one is written 1 and the other 1.0. The last row shows
    // that the colour needs only the first three positions.
    const Case cases[] = {
        { "[100, 1.10, 1.20, 1.25, 1.05]", "green" },
        { "[100, 1.20, 1.10, 1.25, 1.05]", "red" },
        { "[100, 1, 1.0, 2, 0]", std::nullopt },
        { "[100, 2, 3]", "green" },
    };
    for (const Case& c : cases) {
        const Candle candle(Json::parse(c.sequence));
        EXPECT_EQ(candle.candle_type(), c.type) << c.sequence;
    }

    const Candle candle(Json::parse("[100, 1.10, 1.20, 1.25, 1.05]"));
    EXPECT_EQ(candle.candle_time(), 100);
    EXPECT_EQ(candle.candle_open(), 1.10);
    EXPECT_EQ(candle.candle_close(), 1.20);
    EXPECT_EQ(candle.candle_high(), 1.25);
    EXPECT_EQ(candle.candle_low(), 1.05);
}

TEST(CandleTest, MissingPositionsAndNonNumbersFail)
{
    // A short list is accepted at construction and fails only when a position it lacks is read.
    // The colour fails too, because it needs the close at index 2.
    const Candle shortCandle(Json::parse("[100, 1.1]"));
    EXPECT_THROW(shortCandle.candle_close(), std::out_of_range);
    EXPECT_THROW(shortCandle.candle_type(), std::out_of_range);
    EXPECT_THROW(Candle(Json::parse(R"([100, "1.1", 1.2])")).candle_type(), std::invalid_argument);
    EXPECT_THROW(Candle(Json::parse(R"({"open": 1})")).candle_open(), std::out_of_range);
}

// An id has three states: no value when unknown, a JSON null while pending, and a list once
// answered. Callers must tell the first two apart.
TEST(CandlesTest, EntryGoesFromPendingToItsListAndStays)
{
    Candles candles;
    EXPECT_EQ(candles.name(), "candles");
    EXPECT_FALSE(candles.get("42").has_value());

    candles.mark_pending("42");
    ASSERT_TRUE(candles.get("42").has_value());
    EXPECT_TRUE(candles.get("42")->is_null());

    // An empty list is an answer, not a pending mark.
    candles.store("42", Json::array());
    EXPECT_EQ(candles.get("42"), Json::array());

    // Storing replaces the earlier list and needs no pending mark beforehand, hence two entries
    // afterwards.
    candles.store("42", Json::parse(R"([{"id":1}])"));
    candles.store("unmarked", Json::parse("[]"));
    EXPECT_EQ(candles.get("42")->dump(), R"([{"id":1}])");
    EXPECT_EQ(candles.candles_data().size(), 2u);

    // Marking an answered id again drops its list, so old candles cannot pass for the new answer.
    candles.mark_pending("42");
    EXPECT_TRUE(candles.get("42")->is_null());

    // Replaces the whole map rather than merging into it: "42" is gone.
    candles.set_candles_data({ { "7", Json::array() } });
    EXPECT_FALSE(candles.get("42").has_value());
    EXPECT_TRUE(candles.get("7").has_value());
}

TEST(ListInfoDataTest, EntriesAreKeyedByTheIdAsSent)
{
    ListInfoData info;
    EXPECT_EQ(info.name(), "listInfoData");

    info.set("win", 0, 123);
    // A copy taken before the second write: it keeps "win" and 0 while the stored entry changes to
    // "loose" and 1.
    const Json first = info.get(123);
    info.set("loose", 1, 123);
    EXPECT_EQ(info.get(123).dump(), R"({"win":"loose","game_state":1})");
    EXPECT_EQ(first.dump(), R"({"win":"win","game_state":0})");
    // The number 123 and the text "123" are different keys.
    EXPECT_THROW(info.get("123"), KeyNotFoundError);

    info.remove(123);
    EXPECT_THROW(info.get(123), KeyNotFoundError);
    EXPECT_THROW(info.remove(123), KeyNotFoundError);
    EXPECT_TRUE(info.listinfodata_dict().empty());
}

TEST(GameBetinfoDataTest, ClearingTheFlagKeepsTheLastBody)
{
    Game_betinfo_data betinfo;
    EXPECT_FALSE(betinfo.name().has_value());
    EXPECT_FALSE(betinfo.isSuccessful().has_value());
    EXPECT_EQ(betinfo.dict(), Json::object());

    // Stores flag and body together; clearing the flag afterwards touches the flag alone, and the
    // snapshot returns both from one call.
    betinfo.store_answer(false, Json::parse(R"({"isSuccessful":false,"result":{}})"));
    betinfo.set_isSuccessful(std::nullopt);
    const auto [flag, body] = betinfo.snapshot();
    EXPECT_FALSE(flag.has_value());
    EXPECT_EQ(body.dump(), R"({"isSuccessful":false,"result":{}})");
}

} // namespace
} // namespace robo::brokerapi::test
