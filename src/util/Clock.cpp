#include "util/Clock.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace robo {

namespace {

std::shared_ptr<Clock>& clockSlot()
{
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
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

Clock& Clock::instance()
{
    return *std::atomic_load(&clockSlot());
}

ScopedClockOverride::ScopedClockOverride(std::shared_ptr<Clock> replacement)
{
    keepAlive(replacement);
    m_previous = std::atomic_exchange(&clockSlot(), std::move(replacement));
}

ScopedClockOverride::~ScopedClockOverride()
{
    std::atomic_store(&clockSlot(), std::move(m_previous));
}

} // namespace robo
