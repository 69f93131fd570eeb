/*
 * Wakes threads that sleep until a count moves past the value they saw. A ring raises the general
 * count and those of the matching keyed waiters under one mutex, then notifies the condition
 * variables with the mutex free. Waiters compare counts under that same mutex, so a ring cannot
 * slip between their check and their sleep.
 */
#include "util/WakeSignal.h"

#include <algorithm>
#include <optional>

namespace robo {

WakeSignal& WakeSignal::arrivals()
{
    // Never destroyed: receive threads may still ring it while the process
    // runs its static destructors at exit.
    static auto* signal = new WakeSignal;
    return *signal;
}

void WakeSignal::notify()
{
    ringKeyed([](std::string_view) { return true; });
}

void WakeSignal::notify(std::string_view key)
{
    ringKeyed([key](std::string_view waited) { return waited == key; });
}

void WakeSignal::ringKeyed(const std::function<bool(std::string_view key)>& rings)
{
    std::vector<std::shared_ptr<KeyedWaiter::State>> woken;
    {
        // The generation is atomic for readers without the lock, but it is raised under it so that
        // a waiter about to sleep cannot miss the change.
        std::lock_guard lock(m_mutex);
        m_generation.fetch_add(1, std::memory_order_acq_rel);
        for (const auto& waiter : m_keyed) {
            if (rings(waiter->key)) {
                ++waiter->rings;
                // The shared pointer keeps the condition variable alive for the notify below, even
                // if the waiter is destroyed once the lock is released.
                woken.push_back(waiter);
            }
        }
    }
    m_rung.notify_all();
    for (const auto& waiter : woken) {
        waiter->rung.notify_all();
    }
}

void WakeSignal::wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop)
{
    block(m_rung, until, stop, [&] { return generation() != seen; });
}

void WakeSignal::wait_past(std::uint64_t seen, Clock::SteadyTime until, Clock& clock)
{
    std::unique_lock lock(m_mutex);
    clock.wait_until(lock, m_rung, until, [&] { return generation() != seen; });
}

void WakeSignal::block(std::condition_variable& cv, Clock::SteadyTime until, const std::stop_token& stop,
    const std::function<bool()>& rang)
{
    // Made before the lock is taken: a stop already requested runs the
    // callback here, and the callback takes the lock itself.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (stop.stop_possible()) {
        onStop.emplace(stop, std::function<void()>([this, &cv] {
            // Taking the lock makes the stop wait until the waiter is asleep or has yet to check;
            // a bare notify could fall between the two.
            std::lock_guard lock(m_mutex);
            cv.notify_all();
        }));
    }
    // Declared after `onStop`, so it unlocks first on return: the callback's destructor waits for
    // a running callback, which may itself need this mutex.
    std::unique_lock lock(m_mutex);
    Clock::instance().wait_until(lock, cv, until, [&] { return rang() || stop.stop_requested(); });
}

WakeSignal::KeyedWaiter::KeyedWaiter(WakeSignal& signal, std::string_view key)
    : m_signal(signal)
    , m_state(std::make_shared<State>())
{
    m_state->key = key;
    std::lock_guard lock(m_signal.m_mutex);
    m_signal.m_keyed.push_back(m_state);
}

WakeSignal::KeyedWaiter::~KeyedWaiter()
{
    std::lock_guard lock(m_signal.m_mutex);
    std::erase(m_signal.m_keyed, m_state);
}

std::uint64_t WakeSignal::KeyedWaiter::rings() const
{
    std::lock_guard lock(m_signal.m_mutex);
    return m_state->rings;
}

void WakeSignal::KeyedWaiter::wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop)
{
    // Reads the count directly because block() has already taken the mutex; calling rings() here
    // would lock it twice.
    m_signal.block(m_state->rung, until, stop, [&] { return m_state->rings != seen; });
}

} // namespace robo
