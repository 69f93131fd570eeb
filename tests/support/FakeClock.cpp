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
    const auto nanos = static_cast<std::int64_t>(std::llround(epoch * 1e9));
    return std::make_shared<FakeClock>(WallTime{duration_cast<system_clock::duration>(nanoseconds{nanos})});
}

Clock::WallTime FakeClock::now() const
{
    return WallTime{duration_cast<system_clock::duration>(nanoseconds{m_wallNanos.load()})};
}

Clock::SteadyTime FakeClock::steady_now() const
{
    return SteadyTime{duration_cast<steady_clock::duration>(nanoseconds{m_steadyNanos.load()})};
}

void FakeClock::sleep_for(Duration d)
{
    if (d.count() <= 0) {
        return;
    }
    m_sleptNanos += d.count();
    advance(d);
}

void FakeClock::advance(Duration d)
{
    m_wallNanos += d.count();
    m_steadyNanos += d.count();
}

void FakeClock::set(WallTime t)
{
    m_wallNanos = duration_cast<nanoseconds>(t.time_since_epoch()).count();
}

Clock::Duration FakeClock::slept() const
{
    return Duration{m_sleptNanos.load()};
}

FakeClockScope::FakeClockScope(LocalDateTime start)
    : m_clock(FakeClock::at_local(start))
    , m_override(m_clock)
{
}

} // namespace robo::test
