#include "util/WakeSignal.h"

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
    {
        std::lock_guard lock(m_mutex);
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    m_rung.notify_all();
}

void WakeSignal::wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop)
{
    // Made before the lock is taken: a stop already requested runs the
    // callback here, and the callback takes the lock itself.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (stop.stop_possible()) {
        onStop.emplace(stop, std::function<void()>([this] {
                           std::lock_guard lock(m_mutex);
                           m_rung.notify_all();
                       }));
    }
    std::unique_lock lock(m_mutex);
    Clock::instance().wait_until(lock, m_rung, until,
                                 [&] { return generation() != seen || stop.stop_requested(); });
}

} // namespace robo
