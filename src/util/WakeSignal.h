#pragma once

#include "util/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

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

    // Wakes every waiter: the connection changed, or something landed that
    // any wait may be looking for.
    void notify();
    // Something landed that only waits for `key`, or for anything, look for:
    // waiters for another key sleep on. The receive thread rings each answer
    // under its own key, so a burst of answers to many orders wakes each
    // order's waiter once instead of every waiter for every answer.
    void notify(std::string_view key);

    // Increases at every notify(); read it before looking, then wait_past() it,
    // and a call that came in between is never missed.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

    // Blocks through the clock seam until notify() was called after `seen`,
    // `stop` was requested, or the steady time `until` has come.
    void wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop = {});
    // The same through `clock` instead of the process clock, for a waiter
    // whose bound is real time whatever clock the process reads.
    void wait_past(std::uint64_t seen, Clock::SteadyTime until, Clock& clock);

    // Looks with `ready()` at once, then again whenever the signal rings and at
    // the latest `pause` after the previous look, until it gives true (true) or
    // `limit` has passed since the start or `stop` was requested (false). At the
    // limit `ready()` is tried once more, so an answer that came during the last
    // wait still counts. `ready()` runs without the signal's lock.
    template <typename Ready>
    bool wait_for(Ready&& ready, Clock::Duration limit, Clock::Duration pause, const std::stop_token& stop = {})
    {
        return look(
            ready, limit, pause, stop, [this] { return generation(); },
            [&](std::uint64_t seen, Clock::SteadyTime until) { wait_past(seen, until, stop); });
    }

    // The same for an answer that only a notify() without a key or with `key`
    // brings: rings for other keys do not wake it.
    template <typename Ready>
    bool wait_for(std::string_view key, Ready&& ready, Clock::Duration limit, Clock::Duration pause,
        const std::stop_token& stop = {})
    {
        KeyedWaiter waiter(*this, key);
        return look(
            ready, limit, pause, stop, [&] { return waiter.rings(); },
            [&](std::uint64_t seen, Clock::SteadyTime until) { waiter.wait_past(seen, until, stop); });
    }

private:
    // One keyed wait, listed while it lasts. Its count of rings is kept under
    // the signal's lock; the state is shared, so a ringer can wake it after
    // letting the lock go (the woken thread then takes the lock at once) even
    // when the wait has just ended.
    class KeyedWaiter
    {
    public:
        KeyedWaiter(WakeSignal& signal, std::string_view key);
        ~KeyedWaiter();
        KeyedWaiter(const KeyedWaiter&) = delete;
        KeyedWaiter& operator=(const KeyedWaiter&) = delete;

        std::uint64_t rings() const;
        void wait_past(std::uint64_t seen, Clock::SteadyTime until, const std::stop_token& stop);

        struct State
        {
            std::string key;
            std::condition_variable rung;
            std::uint64_t rings = 0;
        };

    private:
        WakeSignal& m_signal;
        std::shared_ptr<State> m_state;
    };

    template <typename Ready, typename Seen, typename Block>
    static bool look(Ready& ready, Clock::Duration limit, Clock::Duration pause, const std::stop_token& stop,
        const Seen& seenNow, const Block& block)
    {
        Clock& clock = Clock::instance();
        const auto deadline = clock.steady_now() + limit;
        for (;;) {
            const std::uint64_t seen = seenNow();
            if (ready()) {
                return true;
            }
            const auto now = clock.steady_now();
            if (now >= deadline || stop.stop_requested()) {
                return false;
            }
            block(seen, std::min(deadline, now + std::max(pause, Clock::Duration::zero())));
        }
    }

    // Waits on `cv` under the signal's lock until `rang()` or a stop.
    void block(std::condition_variable& cv, Clock::SteadyTime until, const std::stop_token& stop,
        const std::function<bool()>& rang);

    std::mutex m_mutex;
    std::condition_variable m_rung;
    std::atomic<std::uint64_t> m_generation { 0 };
    // Counts a ring for the keyed waits `rings` picks, under the lock, and
    // wakes them after it is let go.
    void ringKeyed(const std::function<bool(std::string_view key)>& rings);

    std::vector<std::shared_ptr<KeyedWaiter::State>> m_keyed; // under m_mutex
};

// The duration type every wait takes, from seconds as a floating-point number.
inline Clock::Duration clock_duration(std::chrono::duration<double> d)
{
    return std::chrono::duration_cast<Clock::Duration>(d);
}

} // namespace robo
