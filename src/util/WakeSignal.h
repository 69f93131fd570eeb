#pragma once

#include "util/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace robo {

// A wake-up call for threads that wait for something another thread brings:
// the receive thread rings it after every frame it has filed and at every
// change of the connection's state, so a waiter looks again at once instead of
// at its next pause. Ringing costs a lock and a notify; waiters that find
// nothing new simply wait again.
class WakeSignal
{
public:
    // The one the broker client rings: every wait for a broker answer sleeps on it.
    static WakeSignal& arrivals();

    void notify();

    // Increases at every notify(); read it before looking, then wait_past() it,
    // and a call that came in between is never missed.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

    // Blocks through the clock seam until notify() was called after `seen`,
    // `stop` was requested, or the steady time `until` has come.
    void wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop = {});

    // Looks with `ready()` at once, then again whenever the signal rings and at
    // the latest `pause` after the previous look, until it gives true (true) or
    // `limit` has passed since the start or `stop` was requested (false). At the
    // limit `ready()` is tried once more, so an answer that came during the last
    // wait still counts. `ready()` runs without the signal's lock.
    template <typename Ready>
    bool wait_for(Ready&& ready, Clock::Duration limit, Clock::Duration pause, const std::stop_token& stop = {})
    {
        Clock& clock = Clock::instance();
        const auto deadline = clock.steady_now() + limit;
        for (;;) {
            const std::uint64_t seen = generation();
            if (ready()) {
                return true;
            }
            const auto now = clock.steady_now();
            if (now >= deadline || stop.stop_requested()) {
                return false;
            }
            wait_past(seen, std::min(deadline, now + std::max(pause, Clock::Duration::zero())), stop);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_rung;
    std::atomic<std::uint64_t> m_generation{0};
};

// The duration type every wait takes, from seconds as a floating-point number.
inline Clock::Duration clock_duration(std::chrono::duration<double> d)
{
    return std::chrono::duration_cast<Clock::Duration>(d);
}

} // namespace robo
