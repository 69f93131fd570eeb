#include "util/Clock.h"

#include <atomic>
#include <thread>

namespace robo {

namespace {

std::shared_ptr<Clock>& clockSlot()
{
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
}

} // namespace

double Clock::epoch_seconds() const
{
    using namespace std::chrono;
    return duration<double>(now().time_since_epoch()).count();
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

Clock& Clock::instance()
{
    return *std::atomic_load(&clockSlot());
}

ScopedClockOverride::ScopedClockOverride(std::shared_ptr<Clock> replacement)
    : m_previous(std::atomic_exchange(&clockSlot(), std::move(replacement)))
{
}

ScopedClockOverride::~ScopedClockOverride()
{
    std::atomic_store(&clockSlot(), std::move(m_previous));
}

} // namespace robo
