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
