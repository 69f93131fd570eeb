/*
 * Measures on a fake clock how long a bell's wait lasts when it is rung, when its watched value
 * changes and when neither happens. The clock events are scheduled before each wait and fire while
 * it sleeps.
 */
#include "util/PassBell.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace robo {
namespace {

using namespace std::chrono_literals;

class PassBellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bell.set_watch([this] { return watched.load(); });
    }

    // How long one wait with nothing rung before it lasted.
    Clock::Duration waited(Clock::Duration bound)
    {
        const Clock::WallTime start = clock->now();
        // The count is read just before the wait, so rings from earlier steps do not end it.
        std::uint64_t seen = bell.rings();
        bell.wait(seen, start + bound);
        return clock->now() - start;
    }

    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Declared ahead of the bell, so the fake clock is already in place when the bell is built.
    ScopedClockOverride scope { clock };
    PassBell bell;
    std::atomic<std::uint64_t> watched { 0 };
};

TEST_F(PassBellTest, AWaitLastsToItsEndUnlessARingOrAChangeTheWatchSeesEndsItEarlier)
{
    EXPECT_EQ(waited(60s), 60s) << "nothing changed";

    clock->at(5s, [&] { bell.ring(); });
    EXPECT_EQ(waited(60s), 5s) << "a ring ends it at once";

    clock->at(10500ms, [&] { watched = 1; });
    const Clock::Duration seen = waited(60s);
    EXPECT_GE(seen, 10500ms);
    EXPECT_LE(seen, 10500ms + PassBell::kBeat) << "the watch is looked at every beat";
}

TEST_F(PassBellTest, ASteadyDeadlineEndsTheWaitToo)
{
    const Clock::SteadyTime start = clock->steady_now();
    std::uint64_t seen = bell.rings();
    bell.wait(seen, start + 20s);
    EXPECT_EQ(clock->steady_now() - start, 20s);
}

TEST_F(PassBellTest, AClockSetBackDoesNotPutTheWatchOffByTheStep)
{
    waited(3s); // a look is planned a beat ahead of the present clock
    // If the planned look stayed tied to the old wall time, it would now be an hour away and miss
    // the change at 10s.
    clock->set(clock->now() - 1h);
    clock->at(10s, [&] { watched = 7; });
    EXPECT_LE(waited(60s), 10s + PassBell::kBeat);
}

} // namespace
} // namespace robo
