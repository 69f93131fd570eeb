#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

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
    // Sleeps until the wall clock reads `moment`, for work due at that very
    // moment. A sleeping thread wakes a fraction of a millisecond late, and
    // on a busy or virtual machine sometimes milliseconds late; the real clock
    // wakes ahead and stays awake for the last stretch. This default sleeps
    // through sleep_for, as a test clock wants.
    virtual void sleep_until_wall(WallTime moment);

    // Waits on `cv` (with `lock` held on entry and on return) until `ready()`
    // holds or the steady `deadline` has passed; `ready()` is checked under
    // the lock and its last value is returned. The real clock blocks on the
    // condition variable; this default, meant for clocks that only pretend to
    // sleep, checks once, sleeps through the clock to the deadline and checks
    // again, so a test clock that advances in sleep_for stays instant.
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready);
    // The same wait up to a wall-clock `deadline`. The real clock waits for the
    // system clock to read it, so a clock set forward or back during the wait
    // moves its end with it; this default turns it into a steady deadline.
    virtual bool wait_until_wall(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, WallTime deadline,
        const std::function<bool()>& ready);

    // The present on the time line of `Time` (WallTime or SteadyTime), for a
    // wait written once for both.
    template <typename Time> Time now_as() const
    {
        if constexpr (std::is_same_v<Time, SteadyTime>) {
            return steady_now();
        } else {
            return now();
        }
    }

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
    void sleep_until_wall(WallTime moment) override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready) override;
    bool wait_until_wall(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, WallTime deadline,
        const std::function<bool()>& ready) override;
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
    Clock* m_previous = nullptr;
};

} // namespace robo
