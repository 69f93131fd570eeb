#pragma once

#include <chrono>
#include <memory>

namespace robo {

// Every time read and every wait of the robot goes through this seam, so that
// tests can run the 20-second and minute-long waits of the order road without
// sleeping through them.
class Clock
{
public:
    using WallTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    virtual WallTime now() const = 0;
    virtual SteadyTime steady_now() const = 0;
    virtual void sleep_for(Duration d) = 0;

    // Seconds since the epoch as a floating-point number, like a time stamp.
    double epoch_seconds() const;

    // The process-wide clock: the system clock unless a test installed its own.
    static Clock& instance();
};

class SystemClock final : public Clock
{
public:
    WallTime now() const override;
    SteadyTime steady_now() const override;
    void sleep_for(Duration d) override;
};

// Installs `replacement` as the process-wide clock for the lifetime of this
// object and restores the previous one afterwards. Installed clocks are kept
// alive until the process ends, so a thread that still holds one is safe.
class ScopedClockOverride
{
public:
    explicit ScopedClockOverride(std::shared_ptr<Clock> replacement);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

} // namespace robo
