/*
 * Lets threads sleep until a deadline or a ring, while one of them polls the installed watch for
 * all. A waiter compares the ring count with the one it last saw; the first to find no watcher
 * takes that role and calls look once a beat, and a changed fingerprint raises the count and wakes
 * everyone. The count, the watch and the watcher's role are guarded by m_mutex.
 */
#include "util/PassBell.h"

#include <algorithm>
#include <utility>

namespace robo {

PassBell& PassBell::shared()
{
    static PassBell bell;
    return bell;
}

void PassBell::set_watch(Watch watch)
{
    const std::lock_guard lock(m_mutex);
    m_watch = std::move(watch);
    // The new watch's first value only sets the baseline; compared with the old watch's value it
    // could ring for nothing.
    m_seenOnce = false;
}

void PassBell::ring()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_rings;
    }
    m_cv.notify_all();
}

std::uint64_t PassBell::rings() const
{
    const std::lock_guard lock(m_mutex);
    return m_rings;
}

namespace {

Clock::WallTime wallOf(Clock&, Clock::WallTime at)
{
    return at;
}

// Adds the time left on the steady clock to the wall clock, so that a steady deadline can be
// compared with m_nextLook.
Clock::WallTime wallOf(Clock& clock, Clock::SteadyTime at)
{
    return clock.now() + std::chrono::duration_cast<Clock::WallTime::duration>(at - clock.steady_now());
}

bool waitOn(Clock& clock, std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Clock::WallTime until,
    const std::function<bool()>& ready)
{
    return clock.wait_until_wall(lock, cv, until, ready);
}

bool waitOn(Clock& clock, std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Clock::SteadyTime until,
    const std::function<bool()>& ready)
{
    return clock.wait_until(lock, cv, until, ready);
}

} // namespace

void PassBell::wait(std::uint64_t& seen, Clock::WallTime deadline)
{
    waitUntil(seen, deadline);
}

void PassBell::wait(std::uint64_t& seen, Clock::SteadyTime deadline)
{
    waitUntil(seen, deadline);
}

template <typename Time> void PassBell::waitUntil(std::uint64_t& seen, Time deadline)
{
    Clock& clock = Clock::instance();
    std::unique_lock lock(m_mutex);
    bool watching = false;
    // A ring between two waits is not lost: with `seen` at 4 and the count at 5, the call returns
    // at once. Several rings missed make one pass.
    while (m_rings == seen) {
        if (clock.now_as<Time>() >= deadline) {
            break;
        }
        if (!m_watched && m_watch) {
            m_watched = true;
            watching = true;
        }
        if (watching) {
            const Clock::WallTime now = clock.now();
            // A look due more than a beat away is one planned before the
            // clock was set back: the watch is looked at now.
            if (now >= m_nextLook || m_nextLook - now > kBeat) {
                look(lock);
                // look let the lock go, so the count and the deadline are tested again before
                // sleeping.
                continue;
            }
        }
        // The second condition wakes a sleeper when the watcher has left, so that it can take
        // over.
        const auto ready = [&] { return m_rings != seen || (!watching && !m_watched && m_watch); };
        if (watching && m_nextLook < wallOf(clock, deadline)) {
            clock.wait_until_wall(lock, m_cv, m_nextLook, ready);
        } else {
            waitOn(clock, lock, m_cv, deadline, ready);
        }
    }
    seen = m_rings;
    if (watching) {
        // Whoever still waits takes the watch over.
        m_watched = false;
        lock.unlock();
        m_cv.notify_all();
    }
}

// Called by the watcher with the lock held; the watch itself runs without it,
// since it takes the robot's own locks.
void PassBell::look(std::unique_lock<std::mutex>& lock)
{
    Clock& clock = Clock::instance();
    m_nextLook = clock.now() + std::chrono::duration_cast<Clock::WallTime::duration>(kBeat);
    // Copied under the lock, so set_watch may replace m_watch while the copy runs.
    const Watch watch = m_watch;
    lock.unlock();
    const std::uint64_t sight = watch();
    lock.lock();
    const bool changed = m_seenOnce && sight != m_lastFingerprint;
    m_seenOnce = true;
    m_lastFingerprint = sight;
    if (changed) {
        // Raised here directly, since ring would lock the mutex this thread already holds.
        ++m_rings;
        m_cv.notify_all();
    }
}

} // namespace robo
