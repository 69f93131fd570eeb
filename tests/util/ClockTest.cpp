/*
 * Tests the process-wide clock reached through Clock::instance() and the scopes that replace it.
 * Fake time is compared exactly, while the wall-sleep test really waits, a few milliseconds at a
 * time.
 */
#include "util/Clock.h"

#include "support/FakeClock.h"
#include "support/ShiftedClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace robo {
namespace {

TEST(Clock, FakeClockAdvancesInsteadOfSleepingForEveryThread)
{
    test::FakeClockScope scope(make_datetime(2026, 1, 2, 3, 4, 5));
    const auto start = Clock::instance().now();
    // The worker reaches the fake clock through Clock::instance() too, so its 20 s and the 40 s
    // below add up to 60 s.
    std::thread worker([] { Clock::instance().sleep_for(std::chrono::seconds(20)); });
    worker.join();
    Clock::instance().sleep_for(std::chrono::seconds(40));
    EXPECT_EQ(Clock::instance().now() - start, std::chrono::seconds(60));
    EXPECT_EQ(scope.clock().slept(), std::chrono::seconds(60));
}

TEST(Clock, EpochSecondsKeepsExactFractions)
{
    test::FakeClockScope scope(make_datetime(2026, 12, 17, 11, 30, 0));
    scope.clock().advance(std::chrono::milliseconds(250));
    const double t = Clock::instance().epoch_seconds();
    // The cast drops the whole seconds. A quarter is a power of two, so the double holds it
    // exactly and needs no tolerance.
    EXPECT_EQ(t - static_cast<double>(static_cast<long long>(t)), 0.25);
}

// Staying awake for the last stretch must not end the sleep early, on the
// real clock or on one shifted from it; a moment already past ends it at once.
TEST(Clock, ASleepToAWallMomentNeverEndsBeforeIt)
{
    using namespace std::chrono_literals;
    SystemClock real;
    // With an offset of -90 s, a shifted moment is handed to the real clock 90 s later, which is
    // the same instant.
    test::ShiftedClock shifted(-90s);
    for (Clock* clock : { static_cast<Clock*>(&real), static_cast<Clock*>(&shifted) }) {
        for (const Clock::Duration ahead : { Clock::Duration(3ms), Clock::Duration(-1ms) }) {
            const Clock::WallTime moment = clock->now() + ahead;
            clock->sleep_until_wall(moment);
            EXPECT_GE(clock->now(), moment) << ahead.count();
        }
    }
}

TEST(Clock, OverrideIsRestoredAtTheEndOfItsScope)
{
    Clock* system = &Clock::instance();
    {
        test::FakeClockScope scope(make_datetime(2000, 1, 1));
        EXPECT_NE(&Clock::instance(), system);
    }
    EXPECT_EQ(&Clock::instance(), system);
}

} // namespace
} // namespace robo
