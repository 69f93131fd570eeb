#pragma once

#include "util/Clock.h"
#include "util/DateTime.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace robo::test {

// A clock that never blocks: sleeping advances its time at once, and a wait
// that nothing answers advances straight to its deadline. Shared by every
// thread of a test, so a worker's 20-second wait passes instantly.
//
// Events scheduled with at() stand for what another thread would bring: the
// clock runs each one, on the thread that sleeps or waits through its moment,
// when its time is reached, and a wait looks again right after it. So a test
// can have an answer land before, exactly at or after a wait's bound, or a
// stop come in the middle of a wait, without a second thread or a real delay.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(WallTime start = WallTime {});

    // Starts at a local date-time (read through the C library's time zone).
    static std::shared_ptr<FakeClock> at_local(LocalDateTime start);

    WallTime now() const override;
    SteadyTime steady_now() const override;
    void sleep_for(Duration d) override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready) override;

    void advance(Duration d);
    void set(WallTime t);

    // Runs `action` once this clock has moved `after` past its present time.
    // Events due at the same moment run in the order they were scheduled.
    void at(Duration after, std::function<void()> action);

    // Total time slept or waited through this clock, to check what a piece of code waited.
    Duration slept() const;

private:
    struct Due
    {
        SteadyTime when;
        std::function<void()> action;
    };

    // Takes the first event due no later than `limit`, if any.
    std::optional<Due> takeDue(SteadyTime limit);
    // Moves to `target`, running every event due on the way.
    void runTo(SteadyTime target);
    void moveTo(SteadyTime target);

    std::atomic<std::int64_t> m_wallNanos;
    std::atomic<std::int64_t> m_steadyNanos { 0 };
    std::atomic<std::int64_t> m_sleptNanos { 0 };
    std::mutex m_eventsMutex;
    std::multimap<SteadyTime, std::function<void()>> m_events;
};

// Installs a FakeClock as the process clock for the scope of a test.
class FakeClockScope
{
public:
    explicit FakeClockScope(LocalDateTime start);
    FakeClock& clock() { return *m_clock; }

private:
    std::shared_ptr<FakeClock> m_clock;
    ScopedClockOverride m_override;
};

} // namespace robo::test
