#include "util/WakeSignal.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

namespace robo {
namespace {

using namespace std::chrono_literals;

class WakeSignalTest : public ::testing::Test
{
protected:
    test::FakeClockScope scope { make_datetime(2026, 3, 2, 10, 0, 0) };
    test::FakeClock& clock = scope.clock();
    WakeSignal signal;
    std::atomic<bool> answered { false };

    // The answer lands `after` from now, the way the receive thread files a frame and rings.
    void answerAt(Clock::Duration after)
    {
        clock.at(after, [this] {
            answered = true;
            signal.notify();
        });
    }

    Clock::Duration waited(Clock::SteadyTime start) const { return clock.steady_now() - start; }
};

TEST_F(WakeSignalTest, AnAnswerEndsTheWaitWhenItLandsAndCountsUpToTheBound)
{
    struct Case
    {
        const char* name;
        Clock::Duration arrival;
        bool found;
        Clock::Duration waited;
    };
    const Case cases[] = {
        { "already there", 0s, true, 0s },
        { "between two looks", 2500ms, true, 2500ms },
        { "exactly at the bound", 10s, true, 10s },
        { "after the bound", 10s + 1ns, false, 10s },
    };
    for (const Case& c : cases) {
        answered = false;
        answerAt(c.arrival);
        if (c.arrival == 0s) {
            clock.advance(0s);
        }
        const auto start = clock.steady_now();
        EXPECT_EQ(signal.wait_for([&] { return answered.load(); }, 10s, 1s), c.found) << c.name;
        EXPECT_EQ(waited(start), c.waited) << c.name;
        clock.advance(1s); // lets a late answer land before the next case
    }
}

TEST_F(WakeSignalTest, AChangeThatNobodyRingsIsSeenAtTheNextPause)
{
    clock.at(2500ms, [this] { answered = true; });
    const auto start = clock.steady_now();
    EXPECT_TRUE(signal.wait_for([&] { return answered.load(); }, 10s, 1s));
    EXPECT_EQ(waited(start), 3s);
}

TEST_F(WakeSignalTest, AStopEndsTheWaitAtOnce)
{
    std::stop_source stop;
    clock.at(4s, [&] { stop.request_stop(); });
    const auto start = clock.steady_now();
    EXPECT_FALSE(signal.wait_for([&] { return answered.load(); }, 60s, 30s, stop.get_token()));
    EXPECT_EQ(waited(start), 4s);

    // A stop already requested waits not at all.
    const auto again = clock.steady_now();
    EXPECT_FALSE(signal.wait_for([&] { return answered.load(); }, 60s, 30s, stop.get_token()));
    EXPECT_EQ(waited(again), 0s);
}

// A wait for one answer wakes when its own key rings or something rings for
// everyone; a ring for another answer leaves it asleep until its next look.
TEST_F(WakeSignalTest, AKeyedWaitWakesOnlyForItsOwnKeyOrForEveryone)
{
    struct Case
    {
        const char* name;
        std::function<void(WakeSignal&)> ring;
        Clock::Duration waited;
    };
    const Case cases[] = {
        { "its own key", [](WakeSignal& s) { s.notify("option#42"); }, 2500ms },
        { "everyone", [](WakeSignal& s) { s.notify(); }, 2500ms },
        { "another answer", [](WakeSignal& s) { s.notify("option#43"); }, 3s },
        { "a frame without an id", [](WakeSignal& s) { s.notify("option"); }, 3s },
    };
    for (const Case& c : cases) {
        answered = false;
        clock.at(2500ms, [&] {
            answered = true;
            c.ring(signal);
        });
        const auto start = clock.steady_now();
        EXPECT_TRUE(signal.wait_for(
            "option#42", [&] { return answered.load(); }, 10s, 1s))
            << c.name;
        EXPECT_EQ(waited(start), c.waited) << c.name;
    }
    // Unkeyed waits still wake for every key.
    answerAt(2500ms);
    clock.at(2500ms, [this] { signal.notify("option#43"); });
    answered = false;
    const auto start = clock.steady_now();
    EXPECT_TRUE(signal.wait_for([&] { return answered.load(); }, 10s, 1s));
    EXPECT_EQ(waited(start), 2500ms);
}

// On the real clock a ring from another thread wakes the waiter, keyed or not:
// with a pause as long as the bound, only the ring can end this wait before
// the minute is over.
TEST(WakeSignalRealClock, ARingFromAnotherThreadWakesTheWaiter)
{
    for (const bool keyed : { false, true }) {
        WakeSignal signal;
        std::atomic<bool> answered { false };
        std::jthread receiver([&] {
            answered = true;
            keyed ? signal.notify("option#7") : signal.notify();
        });
        const auto ready = [&] { return answered.load(); };
        EXPECT_TRUE(keyed ? signal.wait_for("option#7", ready, 60s, 60s) : signal.wait_for(ready, 60s, 60s));
    }
}

} // namespace
} // namespace robo
