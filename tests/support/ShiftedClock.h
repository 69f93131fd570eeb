#pragma once

#include "util/Clock.h"
#include "util/DateTime.h"

#include <atomic>
#include <memory>

namespace robo::test {

// Real time, moved by an offset: waits really wait and end on the answer, as
// on the real clock the robot runs on, but every wall-clock read (this
// process's and the simulated broker's alike) sees the chosen moment advancing
// from the start of the scope. For tests and benchmarks whose outcome depends
// on the time of day and that cannot run on a fake clock because a real peer
// answers on its own threads.
class ShiftedClock final : public Clock
{
public:
    explicit ShiftedClock(Duration offset = Duration::zero())
        : m_offset(offset.count())
    {
    }

    WallTime now() const override
    {
        return m_real.now() + std::chrono::duration_cast<WallTime::duration>(Duration(m_offset.load()));
    }
    SteadyTime steady_now() const override { return m_real.steady_now(); }
    void sleep_for(Duration d) override { m_real.sleep_for(d); }
    void sleep_until_wall(WallTime moment) override
    {
        m_real.sleep_until_wall(moment - std::chrono::duration_cast<WallTime::duration>(Duration(m_offset.load())));
    }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
        const std::function<bool()>& ready) override
    {
        return m_real.wait_until(lock, cv, deadline, ready);
    }
    bool wait_until_wall(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, WallTime deadline,
        const std::function<bool()>& ready) override
    {
        return m_real.wait_until_wall(
            lock, cv, deadline - std::chrono::duration_cast<WallTime::duration>(Duration(m_offset.load())), ready);
    }

    // Moves the wall clock on by `d`, so a coming moment of the day comes at once;
    // the steady side, and with it every running wait's bound, is left alone.
    void shift(Duration d) { m_offset += d.count(); }

private:
    SystemClock m_real;
    std::atomic<Duration::rep> m_offset;
};

class ShiftedClockScope
{
public:
    explicit ShiftedClockScope(LocalDateTime start)
        : m_override(std::make_shared<ShiftedClock>(offsetTo(start)))
    {
    }

private:
    static Clock::Duration offsetTo(LocalDateTime start)
    {
        const double shift = epoch_from_local(start) - SystemClock().epoch_seconds();
        return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(shift));
    }

    ScopedClockOverride m_override;
};

} // namespace robo::test
