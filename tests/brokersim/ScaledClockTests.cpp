#include "brokersim/ScaledClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace robo::sim::test {
namespace {

using namespace std::chrono;

// Two clocks made apart from the same real origin and scale (as two processes
// make them from the same options) read the same time, which runs `scale`
// times faster than real time from that origin.
TEST(ScaledClock, ClocksWithOneOriginAgreeAndRunFaster)
{
    const auto origin = system_clock::now() - seconds(2);
    const ScaledClock robot(30.0, origin);
    const ScaledClock broker(30.0, origin);

    const auto a = robot.now();
    const auto b = broker.now();
    const auto c = robot.now();
    EXPECT_LE(a, b);
    EXPECT_LE(b, c);
    // At least the two real seconds since the origin, scaled.
    EXPECT_GE(a - origin, seconds(60));
}

TEST(ScaledClock, StartsAtTheVirtualOriginAndShortensSleeps)
{
    const auto real = system_clock::now();
    const auto chosen = real - hours(24 * 365);
    ScaledClock clock(20.0, real, chosen);
    EXPECT_GE(clock.now(), chosen);
    EXPECT_LT(clock.now(), chosen + hours(1));
    EXPECT_EQ(clock.real_span(seconds(20)), seconds(1));

    const auto before = clock.steady_now();
    clock.sleep_for(seconds(2)); // 100 ms of real time
    EXPECT_GE(clock.steady_now() - before, seconds(2));
}

// A wait for an answer ends when the answer arrives, and otherwise at the
// real instant of its virtual deadline.
TEST(ScaledClock, WaitsEndOnTheAnswerOrAtTheScaledDeadline)
{
    ScaledClock clock(1000.0, system_clock::now());
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    std::unique_lock lock(mutex);

    const auto start = steady_clock::now();
    EXPECT_FALSE(clock.wait_until(lock, cv, clock.steady_now() + seconds(50), [&] { return answered; }));
    const auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(49));

    std::thread answer([&] {
        const std::lock_guard inner(mutex);
        answered = true;
        cv.notify_all();
    });
    // Ten thousand virtual seconds would be ten real ones: the answer ends it first.
    EXPECT_TRUE(clock.wait_until(lock, cv, clock.steady_now() + seconds(10000), [&] { return answered; }));
    lock.unlock();
    answer.join();
}

TEST(ScaledClock, OptionsAreCheckedBeforeAClockIsMade)
{
    struct Case
    {
        const char* scale;
        std::optional<std::string> origin;
        bool good;
    };
    const Case cases[] = { { "10", std::nullopt, true }, { "1", "0", true }, { "1000", "1797523020000", true },
        { "0", std::nullopt, false }, { "1001", std::nullopt, false }, { "2.5", std::nullopt, false },
        { "x", std::nullopt, false }, { "5", "-1", false }, { "5", "agora", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto parsed = scaled_clock_from_options(c.scale, c.origin);
        EXPECT_EQ(parsed.clock != nullptr, c.good);
        EXPECT_EQ(parsed.error.empty(), c.good);
    }
    const auto fixed = scaled_clock_from_options("1", "1797523020000");
    ASSERT_NE(fixed.clock, nullptr);
    EXPECT_EQ(fixed.clock->scale(), 1.0);
    EXPECT_THROW(ScaledClock(0.0, system_clock::now()), std::invalid_argument);
}

} // namespace
} // namespace robo::sim::test
