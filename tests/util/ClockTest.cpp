#include "util/Clock.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace robo {
namespace {

TEST(Clock, FakeClockAdvancesInsteadOfSleepingForEveryThread)
{
    test::FakeClockScope scope(make_datetime(2026, 1, 2, 3, 4, 5));
    const auto start = Clock::instance().now();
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
    EXPECT_EQ(t - static_cast<double>(static_cast<long long>(t)), 0.25);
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
