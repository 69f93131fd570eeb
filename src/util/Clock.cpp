#include "util/Clock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace robo {

namespace {

// The clock in force, read on every time stamp and wait of every thread: a
// plain atomic pointer, since installed clocks are never freed (see keepAlive),
// so readers need neither a lock nor a shared count.
std::atomic<Clock*>& currentClock()
{
    // Never destroyed, for the same reason as the kept-alive clocks.
    static auto* systemClock = new SystemClock;
    static std::atomic<Clock*> current { systemClock };
    return current;
}

// A thread may still hold the reference `instance()` handed out when a test
// swaps the clock; keeping every installed clock alive makes that harmless.
void keepAlive(const std::shared_ptr<Clock>& installed)
{
    // Never destroyed: a detached thread may still sleep through a clock while
    // the process runs its static destructors at exit.
    static auto* mutex = new std::mutex;
    static auto* installedClocks = new std::vector<std::shared_ptr<Clock>>;
    std::lock_guard lock(*mutex);
    installedClocks->push_back(installed);
}

} // namespace

double Clock::epoch_seconds() const
{
    // Whole seconds and the fraction are converted apart: converting the
    // nanosecond count in one go loses the low bits, and x.25 s would read as
    // x.2499998, which changes every time text and id derived from it.
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<nanoseconds>(now().time_since_epoch());
    const auto whole = floor<seconds>(sinceEpoch);
    const auto fraction = sinceEpoch - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(fraction.count()) / 1e9;
}

Clock::WallTime SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

Clock::SteadyTime SystemClock::steady_now() const
{
    return std::chrono::steady_clock::now();
}

void SystemClock::sleep_for(Duration d)
{
    std::this_thread::sleep_for(d);
}

void Clock::sleep_until_wall(WallTime moment)
{
    for (Duration left = moment - now(); left > Duration::zero(); left = moment - now()) {
        sleep_for(left);
    }
}

void SystemClock::sleep_until_wall(WallTime moment)
{
    // Covers nearly every late wake-up measured on a virtual machine, at the
    // cost of one core for two milliseconds.
    constexpr Duration kAwakeStretch = std::chrono::milliseconds(2);
    for (Duration left = moment - now(); left > Duration::zero(); left = moment - now()) {
        if (left > kAwakeStretch) {
            std::this_thread::sleep_for(left - kAwakeStretch);
            continue;
        }
        // Never awake for longer than the stretch: a clock set back meanwhile
        // sends the thread back to sleep.
        const SteadyTime until = steady_now() + left;
        while (now() < moment && steady_now() < until) {
            std::this_thread::yield();
        }
    }
}

bool Clock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable&, SteadyTime deadline,
    const std::function<bool()>& ready)
{
    if (ready()) {
        return true;
    }
    const auto left = deadline - steady_now();
    if (left > Duration::zero()) {
        lock.unlock();
        sleep_for(left);
        lock.lock();
    }
    return ready();
}

bool SystemClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline,
    const std::function<bool()>& ready)
{
    return cv.wait_until(lock, deadline, ready);
}

bool SystemClock::wait_until_wall(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, WallTime deadline,
    const std::function<bool()>& ready)
{
    return cv.wait_until(lock, deadline, ready);
}

bool Clock::wait_until_wall(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, WallTime deadline,
    const std::function<bool()>& ready)
{
    return wait_until(lock, cv, steady_now() + (deadline - now()), ready);
}

Clock& Clock::instance()
{
    return *currentClock().load(std::memory_order_acquire);
}

ScopedClockOverride::ScopedClockOverride(std::shared_ptr<Clock> replacement)
{
    Clock* installed = replacement.get();
    keepAlive(replacement);
    m_previous = currentClock().exchange(installed, std::memory_order_acq_rel);
}

ScopedClockOverride::~ScopedClockOverride()
{
    currentClock().store(m_previous, std::memory_order_release);
}

} // namespace robo
