#include "util/MomentGate.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace robo {
namespace {

using namespace std::chrono_literals;

constexpr auto kAhead = 50ms; // the moment, from the start of each test

class MomentGateTest : public ::testing::Test
{
protected:
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    ScopedClockOverride scope { clock };
    const Clock::WallTime moment = clock->now() + kAhead;
    MomentGate gate { moment };

    // What ran, and when, relative to the moment.
    std::mutex ranMutex;
    std::vector<std::pair<std::string, Clock::Duration>> ran;
    std::function<void()> record(std::string name)
    {
        return [this, name] {
            const std::lock_guard lock(ranMutex);
            ran.emplace_back(name, clock->now() - moment);
        };
    }
};

TEST_F(MomentGateTest, WorkHandedInEarlyRunsAtTheMoment)
{
    clock->advance(10ms);
    gate.pass(record("only"));

    const std::vector<std::pair<std::string, Clock::Duration>> expected { { "only", 0ms } };
    EXPECT_EQ(ran, expected);
}

TEST_F(MomentGateTest, WhenTheFirstSleepsThroughTheMomentAnotherRunsEverythingALittleAfterIt)
{
    const std::function<void()> second = record("second");
    // The second hands in while the first sleeps, and here wakes first.
    clock->at(10ms, [&] { gate.pass(second); });
    gate.pass(record("first"));

    const std::vector<std::pair<std::string, Clock::Duration>> expected { { "first", MomentGate::kStandInAfter },
        { "second", MomentGate::kStandInAfter } };
    EXPECT_EQ(ran, expected);
}

TEST_F(MomentGateTest, WorkHandedInLateRunsAtOnce)
{
    clock->advance(kAhead + 5ms);
    gate.pass(record("late"));
    gate.pass(record("later"));

    const std::vector<std::pair<std::string, Clock::Duration>> expected { { "late", 5ms }, { "later", 5ms } };
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock->slept(), 0ms);
}

// The system clock is set after the gate was made (the entry waits that lead
// up to it run on the same clock): the work runs at the moment as the clock
// now reads it.
TEST(MomentGateClock, ASetSystemClockMovesTheMomentWithIt)
{
    for (const Clock::Duration step : { Clock::Duration(20ms), Clock::Duration(-20ms) }) {
        const auto clock = std::make_shared<test::FakeClock>();
        const ScopedClockOverride scope(clock);
        const Clock::WallTime moment = clock->now() + kAhead;
        MomentGate gate { moment };
        clock->set(clock->now() + step);
        Clock::WallTime ranAt {};
        gate.pass([&] { ranAt = clock->now(); });
        EXPECT_EQ(ranAt, moment) << step.count();
        EXPECT_EQ(clock->slept(), kAhead - step) << step.count();
    }
}

// Threads race to hand in and to open: each piece of work runs exactly once,
// and none before the moment.
TEST_F(MomentGateTest, ManyThreadsEachRunOnceAndNeverEarly)
{
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, i] { gate.pass(record(std::to_string(i))); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads));
    std::vector<bool> seen(kThreads, false);
    for (const auto& [name, when] : ran) {
        EXPECT_GE(when, 0ms) << name;
        EXPECT_FALSE(seen[std::stoi(name)]) << name;
        seen[std::stoi(name)] = true;
    }
}

TEST(MomentGateScope, NamesTheInnermostGateOfItsThreadOnly)
{
    MomentGate outer { Clock::WallTime {} };
    MomentGate inner { Clock::WallTime {} };
    EXPECT_EQ(MomentGate::current(), nullptr);
    {
        const MomentGate::Scope a(&outer);
        {
            const MomentGate::Scope b(&inner);
            EXPECT_EQ(MomentGate::current(), &inner);
            MomentGate* elsewhere = &inner;
            std::thread([&] { elsewhere = MomentGate::current(); }).join();
            EXPECT_EQ(elsewhere, nullptr);
        }
        EXPECT_EQ(MomentGate::current(), &outer);
    }
    EXPECT_EQ(MomentGate::current(), nullptr);
}

} // namespace
} // namespace robo
