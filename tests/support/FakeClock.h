#pragma once

#include "util/Clock.h"
#include "util/DateTime.h"

#include <atomic>
#include <memory>

namespace robo::test {

// A clock that never blocks: sleeping advances its time at once. Shared by
// every thread of a test, so a worker's 20-second wait passes instantly.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(WallTime start = WallTime{});

    // Starts at a local date-time (read through the C library's time zone).
    static std::shared_ptr<FakeClock> at_local(LocalDateTime start);

    WallTime now() const override;
    SteadyTime steady_now() const override;
    void sleep_for(Duration d) override;

    void advance(Duration d);
    void set(WallTime t);

    // Total time slept through this clock, to check what a piece of code waited.
    Duration slept() const;

private:
    std::atomic<std::int64_t> m_wallNanos;
    std::atomic<std::int64_t> m_steadyNanos{0};
    std::atomic<std::int64_t> m_sleptNanos{0};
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
