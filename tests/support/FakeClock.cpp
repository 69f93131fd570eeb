/*
 * Keeps a wall time and a steady time as atomic counters that move only when a caller sleeps,
 * waits, advances or sets the clock. Sleeping and advancing go through runTo(), which takes due
 * events in time order and runs them on the calling thread; wait_until() does the same one event
 * at a time, looking at its condition in between.
 */
#include "support/FakeClock.h"

#include <cmath>

namespace robo::test {

using namespace std::chrono;

FakeClock::FakeClock(WallTime start)
    : m_wallNanos(duration_cast<nanoseconds>(start.time_since_epoch()).count())
{
}

std::shared_ptr<FakeClock> FakeClock::at_local(LocalDateTime start)
{
    const double epoch = epoch_from_local(start);
    // At this size a double is only good to 256 ns, yet whole seconds stay exact, because 1e9 is a
    // multiple of 512.
    const auto nanos = static_cast<std::int64_t>(std::llround(epoch * 1e9));
    return std::make_shared<FakeClock>(WallTime { duration_cast<system_clock::duration>(nanoseconds { nanos }) });
}

Clock::WallTime FakeClock::now() const
{
    return WallTime { duration_cast<system_clock::duration>(nanoseconds { m_wallNanos.load() }) };
}

Clock::SteadyTime FakeClock::steady_now() const
{
    return SteadyTime { duration_cast<steady_clock::duration>(nanoseconds { m_steadyNanos.load() }) };
}

void FakeClock::sleep_for(Duration d)
{
    if (d.count() <= 0) {
        return;
    }
    m_sleptNanos += d.count();
    runTo(steady_now() + d);
}

bool FakeClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable&, SteadyTime deadline,
    const std::function<bool()>& ready)
{
    const SteadyTime start = steady_now();
    for (;;) {
        // Looked at before the deadline, so an event that lands exactly on the deadline still
        // satisfies the wait.
        if (ready()) {
            break;
        }
        const SteadyTime now = steady_now();
        if (now >= deadline) {
            break;
        }
        std::optional<Due> due = takeDue(deadline);
        if (!due) {
            moveTo(deadline);
            continue;
        }
        moveTo(due->when);
        // The action may need this same mutex to deliver its answer, so holding it here would
        // deadlock.
        lock.unlock();
        due->action();
        lock.lock();
    }
    // Counts only the time that passed: a 20-second wait answered after 5 adds 5.
    m_sleptNanos += duration_cast<nanoseconds>(steady_now() - start).count();
    return ready();
}

void FakeClock::advance(Duration d)
{
    runTo(steady_now() + d);
}

void FakeClock::set(WallTime t)
{
    // Steady time stays put, so a wall jump neither fires events nor ends waits.
    m_wallNanos = duration_cast<nanoseconds>(t.time_since_epoch()).count();
}

void FakeClock::at(Duration after, std::function<void()> action)
{
    std::lock_guard lock(m_eventsMutex);
    m_events.emplace(steady_now() + after, std::move(action));
}

Clock::Duration FakeClock::slept() const
{
    return Duration { m_sleptNanos.load() };
}

std::optional<FakeClock::Due> FakeClock::takeDue(SteadyTime limit)
{
    std::lock_guard lock(m_eventsMutex);
    if (m_events.empty() || m_events.begin()->first > limit) {
        return std::nullopt;
    }
    // Taken out under the mutex but run by the caller after its release, so an action can itself
    // call at().
    auto node = m_events.extract(m_events.begin());
    return Due { node.key(), std::move(node.mapped()) };
}

void FakeClock::runTo(SteadyTime target)
{
    while (std::optional<Due> due = takeDue(target)) {
        moveTo(due->when);
        due->action();
    }
    moveTo(target);
}

void FakeClock::moveTo(SteadyTime target)
{
    // Never backwards: an event may have moved the clock on already.
    const std::int64_t targetNanos = duration_cast<nanoseconds>(target.time_since_epoch()).count();
    std::int64_t current = m_steadyNanos.load();
    while (current < targetNanos) {
        // Only the thread that wins the exchange adds its step to the wall time. Two threads
        // moving from 0 to 5 s and 8 s add 8 s in total, not 13.
        if (m_steadyNanos.compare_exchange_weak(current, targetNanos)) {
            m_wallNanos += targetNanos - current;
            return;
        }
    }
}

FakeClockScope::FakeClockScope(LocalDateTime start)
    : m_clock(FakeClock::at_local(start))
    , m_override(m_clock)
{
}

} // namespace robo::test
